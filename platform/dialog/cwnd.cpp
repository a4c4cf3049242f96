#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

#include "platform/dialog/dialog.h"

namespace oskaren::platform {

namespace {

QString ToQt(const std::string& text) {
    return QString::fromStdString(text);
}
std::string FromQt(const QString& text) {
    return text.toStdString();
}

}  // namespace

void CWnd::SetWindowText(const std::string& text) {
    if (auto* edit = qobject_cast<QLineEdit*>(m_widget)) {
        edit->setText(ToQt(text));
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
    if (m_widget != nullptr) {
        m_widget->setEnabled(bEnable);
    }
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

void DDX_Check(CDataExchange* pDX, int nIDC, int& value) {
    CWnd* control = pDX->m_pDlgWnd->GetDlgItem(nIDC);
    auto* box = control != nullptr ? qobject_cast<QAbstractButton*>(control->Widget()) : nullptr;
    if (box == nullptr) {
        return;
    }
    if (pDX->m_bSaveAndValidate) {
        value = box->isChecked() ? 1 : 0;
    } else {
        box->setChecked(value != 0);
    }
}

void DDX_CBIndex(CDataExchange* pDX, int nIDC, int& index) {
    CWnd* control = pDX->m_pDlgWnd->GetDlgItem(nIDC);
    auto* list = control != nullptr ? qobject_cast<QComboBox*>(control->Widget()) : nullptr;
    if (list == nullptr) {
        return;
    }
    if (pDX->m_bSaveAndValidate) {
        index = list->currentIndex();
    } else {
        list->setCurrentIndex(index >= 0 && index < list->count() ? index : -1);
    }
}

void DDX_Text(CDataExchange* pDX, int nIDC, std::string& value) {
    CWnd* control = pDX->m_pDlgWnd->GetDlgItem(nIDC);
    if (control == nullptr) {
        return;
    }
    if (pDX->m_bSaveAndValidate) {
        value = control->GetWindowText();
    } else {
        control->SetWindowText(value);
    }
}

void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& control) {
    pDX->m_pDlgWnd->AttachControl(nIDC, control);
}

void CMenu::AppendMenu(unsigned nFlags, unsigned nIDNewItem, const std::string& text) {
    if ((nFlags & MF_SEPARATOR) != 0) {
        m_items.push_back({nFlags, 0, {}});
    } else {
        m_items.push_back({nFlags, nIDNewItem, text});
    }
}

unsigned CMenu::GetMenuItemID(int nPos) const {
    return nPos >= 0 && nPos < GetMenuItemCount() ? m_items[nPos].id : 0;
}

std::string CMenu::GetMenuString(int nPos) const {
    return nPos >= 0 && nPos < GetMenuItemCount() ? m_items[nPos].text : std::string();
}

bool CMenu::IsSeparator(int nPos) const {
    return nPos >= 0 && nPos < GetMenuItemCount() && (m_items[nPos].flags & MF_SEPARATOR) != 0;
}

QPoint IconPaintOrigin(const QRect& client, int cx, int cy) {
    // Win32 rectangles end one past the last pixel: right - left is the width.
    const int width = client.width();
    const int height = client.height();
    return QPoint((width - cx + 1) / 2, (height - cy + 1) / 2);
}

}  // namespace oskaren::platform
