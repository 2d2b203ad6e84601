#include "KTHotKeyAction.h"

#include <QDebug>

using namespace Qt::Literals::StringLiterals;

KTHotKeyAction::KTHotKeyAction(QObject *parent)
    : QObject(parent)
{
}

KTHotKeyAction::KTHotKeyAction(std::shared_ptr<KTHotKeyCombo> keyCombo, QObject *parent)
    : QObject(parent)
    , m_keyCombo(std::move(keyCombo))
{
}

KTHotKeyAction::~KTHotKeyAction() = default;

QString KTHotKeyAction::description() const
{
    QString target;
    QDebug(&target).nospace() << m_target.data();
    return u"KTHotKey %1 with target=%2,action=%3"_s.arg(m_keyCombo ? m_keyCombo->description() : u"(null)"_s, target, m_action);
}
