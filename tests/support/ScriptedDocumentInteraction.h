#pragma once

// A document interaction for tests: answers questions from queues (then a fallback) and records what was asked
// and shown, instead of showing dialogs.

#include <Platform/UI/Documents/DocumentInteraction.h>

#include <QList>
#include <QStringList>
#include <QUrl>

#include <deque>
#include <optional>

namespace vantrel::test
{

class ScriptedDocumentInteraction : public platform::DocumentInteraction
{
public:
    std::deque<SaveChoice> saveChoices;
    /** The answer to "save changes?" once the queue is empty. */
    SaveChoice saveFallback = SaveChoice::cancel;
    std::deque<OutsideChangeChoice> outsideChoices;
    std::optional<QUrl> savePanelURL;
    QString savePanelType;
    int saveQuestions = 0;
    int outsideQuestions = 0;
    QStringList savePanelTypes;
    QList<platform::Error> errors;

    SaveChoice askToSaveChanges(platform::Document &) override
    {
        ++saveQuestions;
        return take(saveChoices, saveFallback);
    }
    OutsideChangeChoice askAboutOutsideChange(platform::Document &) override
    {
        ++outsideQuestions;
        return take(outsideChoices, OutsideChangeChoice::cancel);
    }
    std::optional<QUrl> runSavePanel(platform::Document &, const QStringList &typeNames, QString *chosenType) override
    {
        savePanelTypes = typeNames;
        if (chosenType)
            *chosenType = savePanelType;
        return savePanelURL;
    }
    void presentError(platform::Document *, const platform::Error &error) override { errors.append(error); }

private:
    template<typename T>
    static T take(std::deque<T> &queue, T fallback)
    {
        if (queue.empty())
            return fallback;
        T value = queue.front();
        queue.pop_front();
        return value;
    }
};

} // namespace vantrel::test
