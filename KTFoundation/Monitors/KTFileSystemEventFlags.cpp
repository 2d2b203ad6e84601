/*
 * Turns a set of single-bit flags into text by testing it against a table of names.
 */
#include <KTFoundation/Monitors/KTFileSystemEventFlags.h>

#include <QStringList>

using namespace Qt::StringLiterals;

QString KTFileSystemEventFlags::description() const
{
    // Table order decides output order, so the entries stay in ascending bit order; none has no
    // entry.
    static const std::pair<Flag, const char16_t *> names[] = {{mustScanSubDirs, u"mustScanSubDirs"}, {userDropped, u"userDropped"},
        {kernelDropped, u"kernelDropped"}, {eventIdsWrapped, u"eventIdsWrapped"}, {historyDone, u"historyDone"}, {rootChanged, u"rootChanged"},
        {mount, u"mount"}, {unmount, u"unmount"}, {itemCreated, u"itemCreated"}, {itemRemoved, u"itemRemoved"}, {itemInodeMetaMod, u"itemInodeMetaMod"},
        {itemRenamed, u"itemRenamed"}, {itemModified, u"itemModified"}, {itemFinderInfoMod, u"itemFinderInfoMod"}, {itemChangeOwner, u"itemChangeOwner"},
        {itemXattrMod, u"itemXattrMod"}, {itemIsFile, u"itemIsFile"}, {itemIsDir, u"itemIsDir"}, {itemIsSymlink, u"itemIsSymlink"}, {ownEvent, u"ownEvent"},
        {itemIsHardlink, u"itemIsHardlink"}, {itemIsLastHardlink, u"itemIsLastHardlink"}, {itemCloned, u"itemCloned"}};
    QStringList present;
    for (const auto &[flag, name] : names) {
        // Raw value 0x10100 holds 0x100 and 0x10000 and gives "itemCreated, itemIsFile"; bits
        // without an entry are left out, and an empty set gives empty parentheses.
        if (rawValue & flag)
            present.append(QString::fromUtf16(name));
    }
    return u"KTFileSystemEventFlags("_s % present.join(u", "_s) % u')';
}
