/*
 * Feeds literal lists and maps to free helper functions and compares what they read, filter or
 * store. The array tests cover bounds and type checks, string filters, removal and intersection,
 * identity and query callbacks; the dictionary tests cover loosely typed reads, key paths, text
 * parsing and setters. Typed list reads answer nullopt for a wrong type, while numeric map reads
 * convert the value and keep the default for an absent key. Each test builds its own data, so no
 * order between tests matters.
 */
#include <KTFoundation/Collections/KTArrayUtilities.h>
#include <KTFoundation/Collections/KTDictionaryUtilities.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(KTArrayUtilitiesTest, SafeAccessors)
{
    const QVariantList array {u"a"_s, 2, 3.5, true};
    EXPECT_EQ(ktSafeObjectAtIndex(array, 0), QVariant(u"a"_s));
    // The size is the first index past the end. It gives nullopt like the negative index below,
    // not an invalid QVariant.
    EXPECT_EQ(ktSafeObjectAtIndex(array, array.size()), std::nullopt);
    EXPECT_EQ(ktSafeObjectAtIndex(array, -1), std::nullopt);
    EXPECT_EQ(ktSafeItem<QString>(array, -1), std::nullopt);
    EXPECT_EQ(ktSafeItem<QString>(array, 0), u"a"_s);
    // The typed readers do not convert. The int at index 1 is no string, and below, ktSafeInt
    // refuses the text, the double 3.5 and the bool, although QVariant itself could turn them into
    // an int.
    EXPECT_EQ(ktSafeString(array, 1), std::nullopt);
    EXPECT_EQ(ktSafeInt(array, 1), 2);
    EXPECT_EQ(ktSafeInt(array, 0), std::nullopt);
    EXPECT_EQ(ktSafeInt(array, 2), std::nullopt);
    EXPECT_EQ(ktSafeInt(array, 3), std::nullopt);
    EXPECT_EQ(ktSafeInt(array, 4), std::nullopt);
}

TEST(KTArrayUtilitiesTest, SelectingStringsSkipsOtherValues)
{
    // The first entry begins with an accented capital, the fifth has its match after "la ", and 7
    // and the nested list are not strings. The nested list holds a matching word, so a search that
    // descended into it would return one result too many.
    const QVariantList array {u"\u00C9cole"_s, 7, u"ecole"_s, u"Ecole"_s, u"la \u00E9cole"_s, QVariantList {u"ecole"_s}};
    EXPECT_EQ(ktArrayBySelectingStringsWithPrefix(array, u"ecole"_s), (QStringList {u"ecole"_s}));
    EXPECT_EQ(ktArrayBySelectingStringsWithCaseInsensitivePrefix(array, u"ecole"_s), (QStringList {u"ecole"_s, u"Ecole"_s}));
    EXPECT_EQ(ktArrayBySelectingStringsWithCaseAndDiacriticInsensitivePrefix(array, u"ecole"_s), (QStringList {u"\u00C9cole"_s, u"ecole"_s, u"Ecole"_s}));
    // Ignoring case and accents, all four top-level strings contain the word, including the one
    // that starts with "la ".
    EXPECT_EQ(ktArrayBySelectingStringsWithCaseAndDiacriticInsensitiveSubstring(array, u"ECOLE"_s).size(), 4);
    EXPECT_EQ(ktArrayBySelectingStringsWithCaseInsensitiveSubstring(array, u"COL"_s).size(), 4);
    // The case-sensitive search also finds four, because "col" is lowercase in each string and
    // lies outside the accented letter.
    EXPECT_EQ(ktArrayBySelectingStringsWithSubstring(array, u"col"_s).size(), 4);
    // The accented first entry does not count as starting with a plain E, so the match is the
    // fourth entry.
    EXPECT_EQ(ktFirstStringWithPrefix(array, u"E"_s), u"Ecole"_s);
    EXPECT_EQ(ktFirstStringWithPrefix(array, u"z"_s), std::nullopt);
    EXPECT_TRUE(ktContainsItemMatchingCaseInsensitiveSubstring(array, u"LA"_s));
    // The number 7 is not turned into text for the search.
    EXPECT_FALSE(ktContainsItemMatchingCaseInsensitiveSubstring(array, u"7"_s));
}

TEST(KTArrayUtilitiesTest, RemovingAndIntersecting)
{
    const QList<int> a {1, 2, 3, 2, 4, 1};
    // Removal keeps the order and the duplicates of what remains: both 2s and both 1s survive.
    EXPECT_EQ(ktArrayByRemovingObjectsInArray(a, QList<int> {3, 4}), (QList<int> {1, 2, 2, 1}));
    // The value 1 occurs twice in both lists but once in the result, so duplicates collapse. The
    // result is sorted before the comparison so that the test does not depend on its order.
    QList<int> both = ktArrayByIntersectingArray(a, QList<int> {2, 1, 9, 1});
    std::sort(both.begin(), both.end());
    EXPECT_EQ(both, (QList<int> {1, 2}));
    EXPECT_EQ(ktSetByIntersectingWithArray(QSet<int> {1, 2, 3}, QList<int> {3, 4}), (QSet<int> {3}));
    // The element type is spelled out because it cannot be deduced from std::nullopt. An absent
    // list and an empty one both count as empty.
    EXPECT_TRUE(KTArrayIsEmpty<int>(std::nullopt));
    EXPECT_TRUE(KTArrayIsEmpty(std::optional<QList<int>>(QList<int> {})));
}

TEST(KTArrayUtilitiesTest, IdentityIsByAddressNotEquality)
{
    // Two separate allocations with equal text. Comparing the strings would find index 0 for the
    // second pointer, while comparing addresses finds 1.
    const auto first = std::make_shared<QString>(u"x"_s);
    const auto equal = std::make_shared<QString>(u"x"_s);
    const QList<std::shared_ptr<QString>> array {first, equal};
    EXPECT_EQ(KTArrayIndexOfObjectIdenticalTo(array, equal), 1);
    EXPECT_EQ(KTArrayIndexOfObjectIdenticalTo(array, std::make_shared<QString>(u"x"_s)), KTNotFound);
}

TEST(KTArrayUtilitiesTest, AnswerQueries)
{
    const QVariantList array {QVariantMap {{u"id"_s, u"a"_s}}, 5, QVariantMap {{u"id"_s, u"b"_s}}};
    int asked = 0;
    // Answers nullopt for anything that is not a map and counts its calls, so a test can tell
    // whether the array was searched at all.
    const auto idOf = [&](const QVariant &v) -> std::optional<QString> {
        ++asked;
        if (v.typeId() != QMetaType::QVariantMap)
            return std::nullopt;
        return v.toMap().value(u"id"_s).toString();
    };
    EXPECT_EQ(ktIndexOfFirstObjectReturningStringEqualTo(array, idOf, u"b"_s), 2);
    asked = 0;
    // With no wanted string the search ends before asking any element. If nullopt were compared
    // with the answers, the 5 at index 1 would match.
    EXPECT_EQ(ktIndexOfFirstObjectReturningStringEqualTo(array, idOf, std::nullopt), KTNotFound);
    EXPECT_EQ(asked, 0);
    const auto found = ktFirstObjectWithReturnedObjectEqualTo(
        array, [&](const QVariant &v) { return idOf(v) ? std::optional<QVariant>(*idOf(v)) : std::nullopt; }, u"a"_s);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->toMap().value(u"id"_s), u"a"_s);
    // Despite the function's name, the leading space of " a" is kept, and the number is written as
    // text.
    EXPECT_EQ(ktStringWithStrippedItemsSeparatedByCommasAndSpaces(QVariantList {u" a"_s, 1}), u" a, 1"_s);
    QVariantList grown;
    // An invalid QVariant is not appended, so the list ends up with one element.
    ktSafeAddObject(grown, QVariant());
    ktSafeAddObject(grown, 1);
    EXPECT_EQ(grown, QVariantList {1});
}

struct BoolCase
{
    // Becomes the suffix of the generated test name, so it must be unique in the table and made of
    // characters GoogleTest accepts there, hence NumberTwoToThe32 in words.
    const char *name;
    QVariant value;
    bool expected;
};

class BoolForKeyTest : public testing::TestWithParam<BoolCase>
{
};

TEST_P(BoolForKeyTest, ReadsLooselyTypedBooleans)
{
    const QVariantMap map {{u"k"_s, GetParam().value}};
    EXPECT_EQ(ktBoolForKey(map, u"k"_s), GetParam().expected);
    // The default is the opposite of the expected result, so this fails if a present value is
    // mistaken for an absent one. Even the list and the bytes give false here, not the default
    // true.
    EXPECT_EQ(ktBoolForKey(map, u"k"_s, !GetParam().expected), GetParam().expected);
}

// Numbers are cut to whole numbers first: 0.5 becomes 0 and is false, 1.5 becomes 1 and is true.
// Text counts as true for YES or a leading nonzero number, so "  -3x" is read as -3 and is true,
// while "true" has neither and is false.
INSTANTIATE_TEST_SUITE_P(Values, BoolForKeyTest,
    testing::Values(BoolCase {"True", true, true}, BoolCase {"False", false, false}, BoolCase {"NumberOne", 1, true}, BoolCase {"NumberZero", 0, false},
        BoolCase {"Number256", 256, true},
        // Its low 32 bits are zero, but the number is not.
        BoolCase {"NumberTwoToThe32", qint64(1) << 32, true}, BoolCase {"Half", 0.5, false}, BoolCase {"OneAndAHalf", 1.5, true},
        BoolCase {"TextYES", u"YES"_s, true}, BoolCase {"TextNo", u"No"_s, false}, BoolCase {"TextOne", u"1"_s, true}, BoolCase {"TextZero", u"0"_s, false},
        BoolCase {"TextTrue", u"true"_s, false}, BoolCase {"TextTwo", u"2"_s, true}, BoolCase {"TextSpacedNumber", u"  -3x"_s, true},
        BoolCase {"List", QVariantList {1}, false}, BoolCase {"Bytes", QByteArray("1"), false}),
    [](const testing::TestParamInfo<BoolCase> &info) { return std::string(info.param.name); });

TEST(KTDictionaryUtilitiesTest, AbsentKeysGiveDefaults)
{
    const QVariantMap map;
    EXPECT_FALSE(ktBoolForKey(map, u"x"_s));
    EXPECT_TRUE(ktBoolForKey(map, u"x"_s, true));
    // Without a default argument a missing number reads as 0, whereas a missing string is nullopt
    // and so stays distinct from empty text.
    EXPECT_EQ(ktIntForKey(map, u"x"_s), 0);
    EXPECT_EQ(ktIntForKey(map, u"x"_s, 7), 7);
    EXPECT_EQ(ktDoubleForKey(map, u"x"_s, 2.5), 2.5);
    EXPECT_EQ(ktFloatForKey(map, u"x"_s, 1.5f), 1.5f);
    EXPECT_EQ(ktStringForKey(map, u"x"_s), std::nullopt);
}

TEST(KTDictionaryUtilitiesTest, NumbersAndTexts)
{
    const QVariantMap map {{u"int"_s, 42}, {u"text"_s, u" 12abc"_s}, {u"double"_s, 2.75}, {u"huge"_s, qint64(1) << 40}, {u"list"_s, QVariantList {}},
        {u"float"_s, u"1.5e2x"_s}, {u"flag"_s, true}};
    EXPECT_EQ(ktIntForKey(map, u"int"_s), 42);
    // Leading spaces are skipped and reading stops at the first character that is no digit, so "
    // 12abc" gives 12.
    EXPECT_EQ(ktIntForKey(map, u"text"_s), 12);
    EXPECT_EQ(ktIntForKey(map, u"double"_s), 2);
    // 2 to the power 40 does not fit an int and is clamped to the largest one instead of losing
    // its high bits.
    EXPECT_EQ(ktIntForKey(map, u"huge"_s), std::numeric_limits<int>::max());
    // The default 9 is for absent keys. This key exists but its list has no numeric value, so the
    // result is 0.
    EXPECT_EQ(ktIntForKey(map, u"list"_s, 9), 0);
    EXPECT_EQ(ktDoubleForKey(map, u"float"_s), 150.0);
    EXPECT_EQ(ktFloatForKey(map, u"double"_s), 2.75f);
    EXPECT_EQ(ktStringForKey(map, u"int"_s), u"42"_s);
    // A bool becomes "1", not the "true" that QVariant's own conversion would give.
    EXPECT_EQ(ktStringForKey(map, u"flag"_s), u"1"_s);
    EXPECT_EQ(ktStringForKey(map, u"list"_s), std::nullopt);
    EXPECT_EQ(ktKeyForObject(map, 42), u"int"_s);
    EXPECT_EQ(ktKeyForObject(map, 43), std::nullopt);
}

TEST(KTDictionaryUtilitiesTest, KeyPaths)
{
    const QVariantMap map {{u"a"_s, QVariantMap {{u"b"_s, QVariantMap {{u"c"_s, 3}}}}}, {u"n"_s, 1}};
    EXPECT_EQ(ktSafeValueForKeyPath(map, u"a.b.c"_s), QVariant(3));
    // A missing step ends the walk with nullopt, and so does the next case, where the step "n"
    // finds a number that cannot be entered.
    EXPECT_EQ(ktSafeValueForKeyPath(map, u"a.x.c"_s), std::nullopt);
    EXPECT_EQ(ktSafeValueForKeyPath(map, u"n.c"_s), std::nullopt);
    EXPECT_EQ(ktSafeValueForKeyPath(map, u"n"_s), QVariant(1));
}

TEST(KTDictionaryUtilitiesTest, KeyValueTextTakesLinesWithExactlyOneEqualsSign)
{
    // CR LF, CR, LF and U+0085 each end a line. "c=3=4" has two equals signs and is dropped, as is
    // the lone "d" before U+0085; the "=5" after it gives an empty key. Spaces around the sign are
    // kept, and the later a=9 replaces a=1.
    const QString text = u"a=1\r\nb = 2\rc=3=4\n\nd\u0085=5\na=9"_s;
    const QMap<QString, QString> expected {{u"a"_s, u"9"_s}, {u"b "_s, u" 2"_s}, {u""_s, u"5"_s}};
    EXPECT_EQ(ktDictionaryFromMultilineKeyValueText(text), expected);
    EXPECT_TRUE(ktDictionaryFromMultilineKeyValueText(QString()).isEmpty());
}

TEST(KTDictionaryUtilitiesTest, SafeSetters)
{
    QVariantMap map {{u"k"_s, 1}};
    // An invalid value leaves the existing entry alone rather than removing it. With a fallback,
    // as in the next call, the fallback is stored over the old value.
    ktSafeSetObject(map, u"k"_s, QVariant());
    EXPECT_EQ(map.value(u"k"_s), 1);
    ktSafeSetObject(map, u"k"_s, QVariant(), u"fallback"_s);
    EXPECT_EQ(map.value(u"k"_s), u"fallback"_s);
    // An absent string is stored as empty text, so the key exists afterwards.
    ktSafeSetString(map, u"s"_s, std::nullopt);
    EXPECT_EQ(map.value(u"s"_s), u""_s);
    ktSetBool(map, u"b"_s, true);
    EXPECT_EQ(map.value(u"b"_s).typeId(), QMetaType::Bool);
    ktSetFloat(map, u"f"_s, 0.5f);
    // The value keeps its float type in the map and is not widened to double.
    EXPECT_EQ(map.value(u"f"_s).typeId(), QMetaType::Float);
    ktSetDouble(map, u"d"_s, 0.25);
    ktSetInt(map, u"i"_s, -3);
    EXPECT_EQ(ktDoubleForKey(map, u"d"_s), 0.25);
    EXPECT_EQ(ktIntForKey(map, u"i"_s), -3);
}
