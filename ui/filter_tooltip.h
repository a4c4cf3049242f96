#pragma once

#include <QObject>
#include <QString>

#include <array>
#include <string>

class QAbstractButton;
class QComboBox;
class QLineEdit;

namespace oskaren {

// One port's code and mask texts: the single-filter pair and the two dual-filter pairs.
struct FilterFieldTexts {
    std::string code, mask;
    std::string code1, code2, mask1, mask2;
};

// Keeps the tooltip of one port's six code and mask fields in step with their texts, the port's
// frame format, its filter mode and its receive-all box: first, while the box is ticked, that the
// gateway takes every frame and code and mask count only once it is cleared; then what the texts
// of that mode let through, a line per filter. It only reads; no text, list or byte changes.
class FilterToolTip : public QObject {
public:
    struct Fields {
        QLineEdit* code;
        QLineEdit* mask;
        QLineEdit* code1;
        QLineEdit* code2;
        QLineEdit* mask1;
        QLineEdit* mask2;
        QComboBox* frameFormat;
        QComboBox* filterMode;
        QAbstractButton* receiveAll;
    };

    // Owned by fields.code.
    explicit FilterToolTip(const Fields& fields);

    // The tooltip for those texts, list indexes and box. Filter mode 0 reads the single-filter
    // texts and any other the dual-filter ones, as a write does.
    static QString Text(const FilterFieldTexts& texts, int frameFormat, int filterMode,
                        bool receiveAll);

private:
    void Update();

    Fields m_fields;
};

}  // namespace oskaren
