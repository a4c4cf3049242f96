#include "platform/dialog/list_choice.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QEvent>

#include <utility>

namespace oskaren::platform {

namespace {

// Qt's activated comes only from the user, and from the keys and the wheel only with a new
// selection, but from the dropped list also when the user picks the item already selected.
// Such a pick is told apart by the selection not having changed since the list dropped down.
class SelectionChangeWatcher : public QObject {
public:
    SelectionChangeWatcher(QComboBox* list, std::function<void()> notify)
        : QObject(list), m_notify(std::move(notify)) {
        list->view()->window()->installEventFilter(this);
        connect(list, &QComboBox::currentIndexChanged, this,
                [this] { m_unchangedSinceDrop = false; });
        connect(list, &QComboBox::activated, this, [this] {
            const bool unchanged = m_unchangedSinceDrop;
            m_unchangedSinceDrop = false;
            if (!unchanged) {
                m_notify();
            }
        });
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            m_unchangedSinceDrop = true;
        }
        return false;
    }

private:
    std::function<void()> m_notify;
    bool m_unchangedSinceDrop = false;
};

}  // namespace

void ConnectSelectionChange(QComboBox* list, std::function<void()> notify) {
    new SelectionChangeWatcher(list, std::move(notify));
}

}  // namespace oskaren::platform
