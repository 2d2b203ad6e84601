#pragma once

#include <PlatformCore/platformcore_export.h>

#include <Platform/Core/Dates/Date.h>

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QPair>
#include <QString>

#include <optional>
#include <variant>

namespace platform
{

/** The name of a record zone and of the user who owns it. */
struct PLATFORMCORE_EXPORT CloudRecordZoneID
{
    static inline const QString DefaultOwnerName = QStringLiteral("__defaultOwner__");

    QString zoneName;
    QString ownerName = DefaultOwnerName;

    bool operator==(const CloudRecordZoneID &) const = default;
};

/** A record zone as the application describes it; making one saves nothing anywhere. */
struct PLATFORMCORE_EXPORT CloudRecordZone
{
    CloudRecordZoneID zoneID;

    explicit CloudRecordZone(QString zoneName = {})
        : zoneID {std::move(zoneName)}
    {
    }
    bool operator==(const CloudRecordZone &) const = default;
};

/** A file attached to a record: the path of a local file to send, or the bytes themselves. */
struct PLATFORMCORE_EXPORT CloudAsset
{
    QString filePath;
    std::optional<QByteArray> data;

    bool operator==(const CloudAsset &) const = default;
};

/** One field's value: text, a 64-bit integer, a double, a Boolean, a moment or an asset. */
using CloudRecordValue = std::variant<QString, qint64, double, bool, Date, CloudAsset>;

/** A record's name within its zone. */
struct PLATFORMCORE_EXPORT CloudRecordID
{
    QString recordName;
    CloudRecordZoneID zoneID;

    bool operator==(const CloudRecordID &) const = default;
};

/**
 * A record of the cloud store: its type, its identifier, the server's change tag once the server has seen it, and
 * typed fields in the order they were set.
 */
class PLATFORMCORE_EXPORT CloudRecord
{
public:
    CloudRecord() = default;
    CloudRecord(QString recordType, CloudRecordID recordID);

    const QString &recordType() const { return m_recordType; }
    const CloudRecordID &recordID() const { return m_recordID; }
    /** The server's tag of the version this record copies; nothing for a record the server has not seen. */
    const std::optional<QString> &recordChangeTag() const { return m_recordChangeTag; }
    void setRecordChangeTag(std::optional<QString> tag) { m_recordChangeTag = std::move(tag); }

    /** The field's value, or nothing when the record has no such field. */
    std::optional<CloudRecordValue> value(const QString &key) const;
    /** Sets a field: a new key goes last, an existing one keeps its place. */
    void setValue(const QString &key, CloudRecordValue value);
    void removeValue(const QString &key);
    /** The fields in the order they were first set. */
    const QList<QPair<QString, CloudRecordValue>> &fields() const { return m_fields; }

    /**
     * The field when it holds that type; absent or another type count as missing. Numbers read from a document
     * carry no type of their own, so an integral double is an integer, an integer a double, 0 and 1 Booleans, and
     * a number a moment (seconds since the reference date).
     */
    std::optional<QString> stringValue(const QString &key) const;
    std::optional<qint64> integerValue(const QString &key) const;
    std::optional<double> doubleValue(const QString &key) const;
    std::optional<bool> boolValue(const QString &key) const;
    std::optional<Date> dateValue(const QString &key) const;
    std::optional<CloudAsset> assetValue(const QString &key) const;

    bool operator==(const CloudRecord &) const = default;

private:
    template<typename T>
    std::optional<T> typed(const QString &key) const;

    QString m_recordType;
    CloudRecordID m_recordID;
    std::optional<QString> m_recordChangeTag;
    QList<QPair<QString, CloudRecordValue>> m_fields;
};

} // namespace platform

Q_DECLARE_METATYPE(platform::CloudRecord)
