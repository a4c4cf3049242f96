#pragma once

#include <QObject>
#include <QString>

#include <string>

class QComboBox;
class QLineEdit;

namespace oskaren {

// Keeps the tooltip of one port's two BTR fields in step with their texts and the port's baud
// list: the bit timing the texts ask for, with a warning when it is not the list's rate, for
// values that are no item's preset the item whose preset has their rate, and a last line naming
// the bit-timing rules the timing breaks. It only reads; no text, list or byte changes.
class BtrToolTip : public QObject {
public:
    // Owned by btr0.
    BtrToolTip(QLineEdit* btr0, QLineEdit* btr1, QComboBox* baudList);

    // The tooltip for those texts and that baud list index.
    static QString Text(const std::string& btr0, const std::string& btr1, int baudIndex);

private:
    void Update();

    QLineEdit* m_btr0;
    QLineEdit* m_btr1;
    QComboBox* m_baudList;
};

}  // namespace oskaren
