#pragma once

#include <QtGlobal>

#include <optional>
#include <utility>

/**
 * A stored property of a view controller (typically an outlet its layout connects) whose read first makes
 * the controller build its view, so the value is there even when the view was never shown. A write stores the
 * value and never builds anything. Reading a value that is still unset once the view is built is a
 * programming error and stops the program.
 * \code
 * class FindBar : public KTViewController {
 *     KTMagicViewLoading<QLineEdit *> m_field;
 * public:
 *     QLineEdit *field() { return m_field.get(*this); }
 * };
 * \endcode
 */
template<typename Value>
class KTMagicViewLoading
{
public:
    KTMagicViewLoading() = default;
    explicit KTMagicViewLoading(Value value)
        : m_stored(std::move(value))
    {
    }

    template<typename Controller>
    const Value &get(Controller &controller) const
    {
        (void)controller.view();
        if (!m_stored)
            qFatal("A view-loading property was read before anything set it");
        return *m_stored;
    }
    void set(Value value) { m_stored = std::move(value); }
    bool hasValue() const { return m_stored.has_value(); }

private:
    std::optional<Value> m_stored;
};

/** The same for a window controller: a read makes the controller build its window first. */
template<typename Value>
class KTMagicWindowLoading
{
public:
    KTMagicWindowLoading() = default;
    explicit KTMagicWindowLoading(Value value)
        : m_stored(std::move(value))
    {
    }

    template<typename Controller>
    const Value &get(Controller &controller) const
    {
        (void)controller.window();
        if (!m_stored)
            qFatal("A window-loading property was read before anything set it");
        return *m_stored;
    }
    void set(Value value) { m_stored = std::move(value); }
    bool hasValue() const { return m_stored.has_value(); }

private:
    std::optional<Value> m_stored;
};
