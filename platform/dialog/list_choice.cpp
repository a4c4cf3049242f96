#include "platform/dialog/list_choice.h"

#include <QComboBox>

#include <utility>

namespace oskaren::platform {

namespace {

// Qt's activated comes only from the user, and from the keys and the wheel only with a new
// selection, but from the dropped list also when the user picks the item already selected.
// Such a pick is told apart by the selection not having changed since the list dropped down.
// The drop is seen in showPopup, so that the popup is built only when first dropped: watching
// its window instead would build every list's popup with the window.
class DropList : public QComboBox {
public:
    DropList(QWidget* parent, std::function<void()> notify)
        : QComboBox(parent), m_notify(std::move(notify)) {
        connect(this, &QComboBox::currentIndexChanged, this,
                [this] { m_unchangedSinceDrop = false; });
        connect(this, &QComboBox::activated, this, [this] {
            const bool unchanged = m_unchangedSinceDrop;
            m_unchangedSinceDrop = false;
            if (!unchanged) {
                m_notify();
            }
        });
    }

    void showPopup() override {
        m_unchangedSinceDrop = true;
        QComboBox::showPopup();
    }

private:
    std::function<void()> m_notify;
    bool m_unchangedSinceDrop = false;
};

}  // namespace

QComboBox* NewDropList(QWidget* parent, std::function<void()> notify) {
    return new DropList(parent, std::move(notify));
}

}  // namespace oskaren::platform
