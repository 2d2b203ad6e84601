// Feeds arbitrary bytes to the keyed-archive reader, with every plain class and the bookmark class allowed.
#include <KTFoundation/Bookmarks/KTBookmark.h>
#include <KTFoundation/Preferences/KTCoder.h>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QStringList allowed {KTCoder::StringClass, KTCoder::DataClass, KTCoder::NumberClass, KTCoder::DateClass, KTCoder::ArrayClass,
        KTCoder::DictionaryClass, KTBookmark::CodingClassName};
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    (void)KTCoder::unarchivedObject(allowed, input);
    return 0;
}
