#include "platform/dialog/cwnd.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

#include <optional>

#include "platform/dialog/dialog.h"

namespace oskaren::platform {

namespace {

QString ToQt(const std::string& text) {
    return QString::fromStdString(text);
}
std::string FromQt(const QString& text) {
    return text.toStdString();
}

QAccessible::UpdateHandler g_passCaretMovesOnTo = nullptr;

void PassOnAllButCaretMoves(QAccessibleEvent* event) {
    if (event->type() == QAccessible::TextCaretMoved) {
        return;
    }
    QAccessible::installUpdateHandler(g_passCaretMovesOnTo);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(&PassOnAllButCaretMoves);
}

// While it lives, assistive technology hears of every change but the caret's moves. The caret
// of a field without the focus concerns nobody, yet setting a text moves it twice: a read's
// push would send a screen reader four events for each field it changes where two tell the
// change, and a screen reader that many events behind drops what it is told.
class CaretMovesUntold {
public:
    CaretMovesUntold() : m_previous(QAccessible::installUpdateHandler(&PassOnAllButCaretMoves)) {
        if (m_previous != &PassOnAllButCaretMoves) {
            g_passCaretMovesOnTo = m_previous;
        }
    }
    ~CaretMovesUntold() { QAccessible::installUpdateHandler(m_previous); }
    CaretMovesUntold(const CaretMovesUntold&) = delete;
    CaretMovesUntold& operator=(const CaretMovesUntold&) = delete;

private:
    const QAccessible::UpdateHandler m_previous;
};

}  // namespace

void CWnd::SetWindowText(const std::string& text) {
    if (auto* edit = qobject_cast<QLineEdit*>(m_widget)) {
        const QString qtext = ToQt(text);
        // A push and a field-set refresh mostly give a field the text it already shows; setText
        // would lay it out and repaint it all the same. Skipped only when what setText also does
        // (caret to the start, no selection, no undo, unmodified) holds already.
        if (edit->text() == qtext && edit->cursorPosition() == 0 && !edit->hasSelectedText() &&
            !edit->isModified() && !edit->isUndoAvailable() && !edit->isRedoAvailable()) {
            return;
        }
        std::optional<CaretMovesUntold> untold;
        if (!edit->hasFocus()) {
            untold.emplace();
        }
        edit->setText(qtext);
        // As on the original platform the caret goes to the start, so a text wider than the
        // field shows from its first character; Qt would show its end.
        edit->setCursorPosition(0);
    } else if (auto* button = qobject_cast<QAbstractButton*>(m_widget)) {
        button->setText(ToQt(text));
    } else if (auto* label = qobject_cast<QLabel*>(m_widget)) {
        label->setText(ToQt(text));
    } else if (auto* group = qobject_cast<QGroupBox*>(m_widget)) {
        group->setTitle(ToQt(text));
    } else if (auto* list = qobject_cast<QComboBox*>(m_widget)) {
        // A drop-down list shows only its items: the text selects the item that has it.
        const int index = list->findText(ToQt(text), Qt::MatchExactly);
        if (index >= 0) {
            list->setCurrentIndex(index);
        }
    } else if (m_widget != nullptr) {
        m_widget->setWindowTitle(ToQt(text));
    }
}

std::string CWnd::GetWindowText() const {
    if (auto* edit = qobject_cast<QLineEdit*>(m_widget)) {
        return FromQt(edit->text());
    }
    if (auto* button = qobject_cast<QAbstractButton*>(m_widget)) {
        return FromQt(button->text());
    }
    if (auto* label = qobject_cast<QLabel*>(m_widget)) {
        return FromQt(label->text());
    }
    if (auto* group = qobject_cast<QGroupBox*>(m_widget)) {
        return FromQt(group->title());
    }
    if (auto* list = qobject_cast<QComboBox*>(m_widget)) {
        return FromQt(list->currentText());
    }
    return m_widget != nullptr ? FromQt(m_widget->windowTitle()) : std::string();
}

void CWnd::EnableWindow(bool bEnable) {
    if (m_widget == nullptr) {
        return;
    }
    if (!bEnable && m_widget->hasFocus()) {
        if (auto* dialog = dynamic_cast<CDialog*>(m_widget->window())) {
            dialog->ParkFocus(m_widget);
        }
    }
    m_widget->setEnabled(bEnable);
}

bool CWnd::IsWindowEnabled() const {
    return m_widget != nullptr && m_widget->isEnabled();
}

void CWnd::ShowWindow(int nCmdShow) {
    if (m_widget != nullptr) {
        m_widget->setVisible(nCmdShow != SW_HIDE);
    }
}

bool CWnd::IsWindowVisible() const {
    return m_widget != nullptr && !m_widget->isHidden();
}

void CWnd::SetFocus() {
    if (m_widget != nullptr) {
        m_widget->setFocus(Qt::OtherFocusReason);
    }
}

}  // namespace oskaren::platform
