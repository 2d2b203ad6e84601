#pragma once

#include <KTFoundation/ktfoundation_export.h>

#include <QString>

#include <memory>
#include <optional>
#include <typeinfo>

/** How a container holds an object under its key. */
enum class KTContainment {
    /** The key names a single property of the container. */
    toOne,
    /** The key names an ordered collection of which the object is one element. */
    toMany,
};

/**
 * Base of model objects that remember which object contains them and under which key (a puzzle in its
 * document under "puzzleModelObject", a clue in its puzzle under "allClues").
 *
 * Objects are held by std::shared_ptr. The container is held weakly: an object outliving its container
 * keeps nothing alive and then reads an empty container. Whoever puts the object into a container sets
 * the relationship and clears it (setObjectContainer(nullptr, std::nullopt, …)) when taking it out; the
 * object never changes it itself. Not thread-safe: use an object from one thread at a time.
 */
class KTFOUNDATION_EXPORT KTContainableObject
{
public:
    KTContainableObject() = default;
    virtual ~KTContainableObject();

    /** True when the key names a to-many relationship; false (the default) for a to-one property. */
    bool toManyRelationship() const { return m_toManyRelationship; }
    void setToManyRelationship(bool toMany) { m_toManyRelationship = toMany; }

    /** The key under which the container holds this object, or nothing. */
    const std::optional<QString> &containedByKeyName() const { return m_containedByKeyName; }
    void setContainedByKeyName(std::optional<QString> keyName) { m_containedByKeyName = std::move(keyName); }

    /** The container while it is alive, else null. */
    std::shared_ptr<void> objectContainer() const { return m_objectContainer.lock(); }

    /**
     * The container as a `T` when it is alive and was set as exactly that type (not a base or derived
     * type of it), else null.
     */
    template<typename T>
    std::shared_ptr<T> objectContainerAs() const
    {
        if (!m_containerType || *m_containerType != typeid(T))
            return nullptr;
        return std::static_pointer_cast<T>(m_objectContainer.lock());
    }

    /** Stores `container` weakly; null clears it. */
    template<typename T>
    void setObjectContainer(const std::shared_ptr<T> &container)
    {
        m_objectContainer = container;
        m_containerType = container ? &typeid(T) : nullptr;
    }
    void setObjectContainer(std::nullptr_t)
    {
        m_objectContainer.reset();
        m_containerType = nullptr;
    }

    /** Stores the container, then the key, then the relationship. */
    template<typename T>
    void setObjectContainer(const std::shared_ptr<T> &container, std::optional<QString> keyName, KTContainment containment)
    {
        setObjectContainer(container);
        setContainedByKeyName(std::move(keyName));
        setToManyRelationship(containment == KTContainment::toMany);
    }
    void setObjectContainer(std::nullptr_t, std::optional<QString> keyName, KTContainment containment)
    {
        setObjectContainer(nullptr);
        setContainedByKeyName(std::move(keyName));
        setToManyRelationship(containment == KTContainment::toMany);
    }

private:
    bool m_toManyRelationship = false;
    std::weak_ptr<void> m_objectContainer;
    const std::type_info *m_containerType = nullptr;
    std::optional<QString> m_containedByKeyName;
};
