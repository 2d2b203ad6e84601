#pragma once

#include <KTFoundation/ktfoundation_export.h>

#include <QString>

#include <initializer_list>

/**
 * The flags of one file-system event, as a set over a 64-bit raw value. The member values are those of the
 * per-event flags of the platform design, so stored or logged values keep their meaning; bits without a
 * member are carried unchanged. See KTFileSystemEventMonitor for which of them Linux can report.
 */
struct KTFOUNDATION_EXPORT KTFileSystemEventFlags
{
    enum Flag : qint64 {
        none = 0,
        mustScanSubDirs = 0x1,
        userDropped = 0x2,
        kernelDropped = 0x4,
        eventIdsWrapped = 0x8,
        historyDone = 0x10,
        rootChanged = 0x20,
        mount = 0x40,
        unmount = 0x80,
        itemCreated = 0x100,
        itemRemoved = 0x200,
        itemInodeMetaMod = 0x400,
        itemRenamed = 0x800,
        itemModified = 0x1000,
        itemFinderInfoMod = 0x2000,
        itemChangeOwner = 0x4000,
        itemXattrMod = 0x8000,
        itemIsFile = 0x10000,
        itemIsDir = 0x20000,
        itemIsSymlink = 0x40000,
        ownEvent = 0x80000,
        itemIsHardlink = 0x100000,
        itemIsLastHardlink = 0x200000,
        itemCloned = 0x400000,
    };

    qint64 rawValue = 0;

    constexpr KTFileSystemEventFlags() = default;
    constexpr explicit KTFileSystemEventFlags(qint64 raw)
        : rawValue(raw)
    {
    }
    constexpr KTFileSystemEventFlags(std::initializer_list<Flag> flags)
    {
        for (Flag flag : flags)
            rawValue |= flag;
    }

    /** True when every bit of \a flag is set (none is always contained). */
    constexpr bool contains(Flag flag) const { return (rawValue & flag) == flag; }
    constexpr void insert(KTFileSystemEventFlags other) { rawValue |= other.rawValue; }
    constexpr KTFileSystemEventFlags operator|(KTFileSystemEventFlags other) const { return KTFileSystemEventFlags(rawValue | other.rawValue); }
    constexpr bool operator==(const KTFileSystemEventFlags &) const = default;

    /** "KTFileSystemEventFlags(itemCreated, itemIsFile)": the named members present in ascending order. */
    QString description() const;
};
