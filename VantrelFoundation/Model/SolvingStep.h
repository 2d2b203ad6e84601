#pragma once

#include <VantrelFoundation/Model/GridPosition.h>
#include <VantrelFoundation/vantrelfoundation_export.h>

#include <nlohmann/json_fwd.hpp>

#include <QList>
#include <QSet>
#include <QString>

#include <initializer_list>
#include <optional>

/**
 * What one gesture of the solver does to a puzzle: an ordered list of actions.
 *
 * A step has one compact text form, its shorthand, which is how steps are stored everywhere outside
 * memory (database rows, cloud records, the step notification, the native document). Texts already
 * stored must keep reading back as the same steps, so the writer and fromShorthand() are a storage format.
 *
 * An action over squares is its code letter, "@(", the squares as column "/" row, each followed by ":"
 * and its value where it has one, joined by ",", then ")"; the timer and reset actions are "\", "/",
 * "/0" and "x"; an unrecognised action is carried as its own text; the actions of a step are joined by ";".
 *
 * \code
 * const SolvingStep step(SolvingStep::Action::change(GridPosition {3, 0}, QStringLiteral("A")));
 * step.shorthandDescription(); // "e@(3/0:A)"
 * \endcode
 *
 * \note Values may hold any text. The characters that would break the form ("," ":" ";" and control
 * characters) are written as a backslash and two uppercase hexadecimal digits ("A,B" is written "A\2CB").
 * Only those escapes (and "\5C", a backslash that would otherwise be read as one) are read back; every other
 * backslash is itself, and every other text is written unchanged. So a value older versions stored reads and
 * writes back as the same text, as stored rows are compared with the rewritten form, unless it holds a
 * backslash followed by one of the escapes ("\00" to "\1F", "\2C", "\3A", "\3B", "\5C"): the one
 * ambiguity, which only free-text rebus entries could ever hit.
 */
class VANTRELFOUNDATION_EXPORT SolvingStep
{
public:
    /** One value a step sets. Public for callers' convenience; nothing in the model makes one. */
    struct ValueChange
    {
        GridPosition position;
        QString value;

        bool operator==(const ValueChange &) const = default;
    };

    /** One thing a step does. Its kind decides which payload it carries. */
    class VANTRELFOUNDATION_EXPORT Action
    {
    public:
        /** The kinds, in the order of the shorthand code table. */
        enum class Kind : quint8 {
            change, ///< "e": the text now in a square
            check, ///< "c": the squares one check covered
            reveal, ///< "s": the squares one reveal covered
            foundEntry, ///< "f": an entry found at a square
            unknown, ///< an action this version does not recognise, kept verbatim
            stopTimer, ///< "\"
            startTimer, ///< "/"
            resetTimer, ///< "/0"
            reset, ///< "x": the whole puzzle was cleared
        };

        /** A square an action covers, with the text it sets where it sets one. An empty value differs from none. */
        struct ActionParameter
        {
            GridPosition gridPosition;
            std::optional<QString> value;

            bool operator==(const ActionParameter &) const = default;
        };

        /** A change of one square to `value`. */
        static Action change(GridPosition position, const QString &value);
        /** An entry found at one square. */
        static Action foundEntry(GridPosition position, const QString &value);
        /** A check of the given squares, in order, without values. */
        static Action check(const QList<GridPosition> &positions);
        /** A reveal of the given squares, in order, without values. */
        static Action reveal(const QList<GridPosition> &positions);
        /** An action of `kind` (change, check, reveal or foundEntry) over the given parameters. */
        static Action withParameters(Kind kind, QList<ActionParameter> parameters);
        /** An unrecognised action, written back exactly as `text`. */
        static Action unknown(const QString &text);
        static Action stopTimer() { return Action(Kind::stopTimer); }
        static Action startTimer() { return Action(Kind::startTimer); }
        static Action resetTimer() { return Action(Kind::resetTimer); }
        static Action reset() { return Action(Kind::reset); }

        /**
         * Reads one action text; throws KTDecodingError (data corrupted) with the description "Empty shorthand
         * string", "Malformed position argument string" or "Malformed position: " plus the position text.
         * Texts that do not start with an action code are never errors: they become unknown actions.
         */
        static Action fromShorthandDescription(const QString &text);

        /** The first characters of navigation actions older versions recorded ("j" and "["); they read as unknown. */
        static const QSet<QChar> &retiredNavigationActionCodes();

        Kind kind() const { return m_kind; }
        /** The squares of change, check, reveal and foundEntry; empty for the other kinds. */
        const QList<ActionParameter> &parameters() const { return m_parameters; }
        /** The text of an unknown action; empty for the other kinds. */
        const QString &unknownText() const { return m_unknownText; }
        bool hasParameters() const;

        QString shorthandDescription() const;
        /** Appends the shorthand to `out`, for writers of many actions. */
        void appendShorthandDescription(QString &out) const;

        bool operator==(const Action &) const = default;

    private:
        explicit Action(Kind kind)
            : m_kind(kind)
        {
        }

        Kind m_kind;
        QList<ActionParameter> m_parameters;
        QString m_unknownText;
    };

    using ActionParameter = Action::ActionParameter;

    SolvingStep() = default;
    explicit SolvingStep(Action action);
    explicit SolvingStep(QList<Action> actions);
    SolvingStep(std::initializer_list<Action> actions);

    const QList<Action> &actions() const { return m_actions; }
    /** Carried through the JSON form only; steps made here leave it absent. */
    const std::optional<quint64> &serverSerialNumber() const { return m_serverSerialNumber; }
    void setServerSerialNumber(std::optional<quint64> serialNumber) { m_serverSerialNumber = serialNumber; }

    /** True when some action starts the timer. */
    bool startsTimer() const;
    /** True when some action stops the timer. */
    bool stopsTimer() const;
    /** True when some action sets the timer back to zero. */
    bool resetsTimer() const;

    /** The actions' shorthand texts joined by ";"; the empty text for a step without actions. */
    QString shorthandDescription() const;

    /**
     * The step a shorthand text describes, or nothing when no action of it can be read.
     * Pieces between ";" that cannot be read (or hold a raw control character) are skipped silently.
     */
    [[nodiscard]] static std::optional<SolvingStep> fromShorthand(QStringView text);

    bool operator==(const SolvingStep &) const = default;

private:
    QList<Action> m_actions;
    std::optional<quint64> m_serverSerialNumber;
};

/** An action's JSON form: a single string, its shorthand. An action has no empty state, hence a serializer. */
template<>
struct VANTRELFOUNDATION_EXPORT nlohmann::adl_serializer<SolvingStep::Action>
{
    static void to_json(nlohmann::ordered_json &json, const SolvingStep::Action &action);
    /** Throws KTDecodingError when the value is no string or the text is rejected. */
    static SolvingStep::Action from_json(const nlohmann::ordered_json &json);
};

/** A step's JSON form: {"a": [action strings], "s": serial number (only when present)}. */
VANTRELFOUNDATION_EXPORT void to_json(nlohmann::ordered_json &json, const SolvingStep &step);
/** Throws KTDecodingError when "a" is missing or any member or action cannot be read. */
VANTRELFOUNDATION_EXPORT void from_json(const nlohmann::ordered_json &json, SolvingStep &step);
