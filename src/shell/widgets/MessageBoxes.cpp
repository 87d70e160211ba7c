/*
 * Turns a Messages::Message into a QMessageBox and maps the pressed button back to a
 * Messages::Answer. installMessageBoxes registers a static handler with Messages, so messages
 * shown through it appear as these boxes.
 */
#include "shell/widgets/MessageBoxes.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>

namespace brel {

Messages::Answer MessageBoxHandler::show(const Messages::Message &m)
{
    // The box is parented to the active window so it appears over it; with no active window it is
    // a top-level box.
    QMessageBox box(QApplication::activeWindow());
    switch (m.icon) {
    case Messages::Icon::Information:
        box.setIcon(QMessageBox::Information);
        break;
    case Messages::Icon::Warning:
        box.setIcon(QMessageBox::Warning);
        break;
    case Messages::Icon::Error:
        box.setIcon(QMessageBox::Critical);
        break;
    case Messages::Icon::Question:
        box.setIcon(QMessageBox::Question);
        break;
    }
    // An empty caption falls back to the application's display name.
    box.setWindowTitle(m.caption.isEmpty() ? QApplication::applicationDisplayName() : m.caption);
    box.setText(m.text);
    switch (m.buttons) {
    case Messages::Buttons::Ok:
        box.setStandardButtons(QMessageBox::Ok);
        break;
    case Messages::Buttons::OkCancel:
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        // The default button answers Enter. Only the three-button set names an escape button
        // explicitly.
        box.setDefaultButton(QMessageBox::Ok);
        break;
    case Messages::Buttons::YesNo:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::Yes);
        break;
    case Messages::Buttons::YesNoCancel:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        box.setDefaultButton(QMessageBox::Yes);
        box.setEscapeButton(QMessageBox::Cancel);
        break;
    }
    // The labels are set here from the "Messages" context instead of Qt's standard wording. Each
    // button exists only in the sets that include it, hence the null checks.
    if (QAbstractButton *ok = box.button(QMessageBox::Ok))
        ok->setText(QApplication::translate("Messages", "确定"));
    if (QAbstractButton *cancel = box.button(QMessageBox::Cancel))
        cancel->setText(QApplication::translate("Messages", "取消"));
    if (QAbstractButton *yes = box.button(QMessageBox::Yes))
        yes->setText(QApplication::translate("Messages", "是"));
    if (QAbstractButton *no = box.button(QMessageBox::No))
        no->setText(QApplication::translate("Messages", "否"));
    switch (box.exec()) {
    case QMessageBox::Ok:
        return Messages::Answer::Ok;
    case QMessageBox::Yes:
        return Messages::Answer::Yes;
    case QMessageBox::No:
        return Messages::Answer::No;
    // Any other result, such as Cancel or a box closed without a button, becomes Cancel.
    default:
        return Messages::Answer::Cancel;
    }
}

void installMessageBoxes()
{
    static MessageBoxHandler handler;
    Messages::setHandler(&handler);
}

} // namespace brel
