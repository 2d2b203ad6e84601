// The save panel driven with keys and clicks: it asks before replacing the file it will really write (the name
// typed with the default suffix added), and its question's Cancel leaves the file and the panel as they were.

#include <Platform/UI/Panels/SavePanel.h>
#include <Platform/UI/Windows/Sheets.h>

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

using namespace Qt::StringLiterals;

namespace
{

enum class Answer { none, cancel, replace };

struct SaveCase
{
    const char *name;
    /** Files in the folder before the save: a name, or "name->" for a link that leads nowhere. */
    QStringList existing;
    QString typed;
    /** The question's file, empty when none is asked. */
    QString askedAbout;
    Answer answer = Answer::none;
    /** The file the panel ends with, empty when it stays open. */
    QString chosen;
    friend void PrintTo(const SaveCase &c, std::ostream *os) { *os << c.name; }
};

class SavePanelTest : public ::testing::TestWithParam<SaveCase>
{
protected:
    static QLineEdit *nameField(QFileDialog &panel)
    {
        // The field the user types the name into.
        return panel.findChild<QLineEdit *>(u"fileNameEdit"_s);
    }

    QTemporaryDir m_dir;
};

TEST_P(SavePanelTest, AsksBeforeReplacingTheFileItWillWrite)
{
    const SaveCase &c = GetParam();
    ASSERT_TRUE(m_dir.isValid());
    for (const QString &name : c.existing) {
        if (name.endsWith(u"->"_s)) {
            ASSERT_TRUE(QFile::link(m_dir.filePath(u"nowhere"_s), m_dir.filePath(name.chopped(2))));
            continue;
        }
        QFile file(m_dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("old contents");
    }

    QWidget window;
    window.resize(800, 600);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Deleted once it ended.
    const QPointer<platform::SavePanel> panel = new platform::SavePanel(&window, u"Save"_s);
    panel->setDefaultSuffix(u"gif"_s);
    panel->setDirectory(m_dir.path());
    std::optional<QString> ended;
    platform::beginSavePanelSheet(&window, panel, [&](const QString &file) { ended = file; });
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel));
    QLineEdit *field = nameField(*panel);
    ASSERT_TRUE(field);
    field->clear();
    QTest::keyClicks(field, c.typed);
    // The list of matching names, if it came up, would take the Return: it goes, as a click elsewhere closes it.
    if (QCompleter *completer = field->completer(); completer && completer->popup())
        completer->popup()->hide();
    QTest::keyClick(field, Qt::Key_Return);
    QApplication::processEvents();

    QMessageBox *question = panel ? panel->replaceQuestion() : nullptr;
    if (c.askedAbout.isEmpty()) {
        EXPECT_EQ(question, nullptr) << "asked about " << (question ? question->text().toStdString() : std::string());
    } else {
        ASSERT_TRUE(question);
        EXPECT_TRUE(question->isVisible());
        EXPECT_TRUE(question->text().contains(u"“"_s + c.askedAbout + u"”"_s)) << question->text().toStdString();
        for (QAbstractButton *button : question->buttons()) {
            const bool replaces = question->buttonRole(button) == QMessageBox::DestructiveRole;
            if (replaces == (c.answer == Answer::replace))
                QTest::mouseClick(button, Qt::LeftButton);
        }
        QApplication::processEvents();
        EXPECT_TRUE(!panel || !panel->replaceQuestion());
    }

    if (c.chosen.isEmpty()) {
        ASSERT_TRUE(panel);
        EXPECT_FALSE(ended.has_value()) << "the panel ended with " << ended.value_or(QString()).toStdString();
        EXPECT_TRUE(panel->isVisible()) << "Cancel goes back to the panel";
        EXPECT_EQ(field->text(), c.typed);
        QTest::keyClick(panel, Qt::Key_Escape);
        QApplication::processEvents();
        EXPECT_EQ(ended, QString()) << "cancelled";
    } else {
        ASSERT_TRUE(ended.has_value());
        EXPECT_EQ(*ended, m_dir.filePath(c.chosen));
    }
    // The panel never writes: every file is as it was.
    for (const QString &name : c.existing) {
        if (name.endsWith(u"->"_s))
            continue;
        QFile file(m_dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), QByteArray("old contents"));
    }
    QApplication::processEvents();
}

INSTANTIATE_TEST_SUITE_P(Saves, SavePanelTest,
    ::testing::Values(SaveCase {"NewName", {u"x.gif"_s}, u"y"_s, {}, Answer::none, u"y.gif"_s},
        SaveCase {"SuffixedFileExistsCancel", {u"x.gif"_s}, u"x"_s, u"x.gif"_s, Answer::cancel, {}},
        SaveCase {"SuffixedFileExistsReplace", {u"x.gif"_s}, u"x"_s, u"x.gif"_s, Answer::replace, u"x.gif"_s},
        // The typed name exists, but the suffixed one is written: nothing is replaced.
        SaveCase {"TypedNameExistsWithoutSuffix", {u"x"_s}, u"x"_s, {}, Answer::none, u"x.gif"_s},
        SaveCase {"OwnSuffixKept", {u"notes.txt"_s}, u"notes.txt"_s, u"notes.txt"_s, Answer::cancel, {}},
        SaveCase {"LinkLeadingNowhere", {u"x.gif->"_s}, u"x"_s, u"x.gif"_s, Answer::replace, u"x.gif"_s}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
