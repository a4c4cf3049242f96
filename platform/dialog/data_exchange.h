#pragma once

// Dialog data exchange: one call per bound control copies its value into a member (pull) or the
// member into the control (push).

#include <string>

namespace oskaren::platform {

class CDialog;
class CWnd;

class CDataExchange {
public:
    bool m_bSaveAndValidate;  // true: controls into members (pull); false: members into controls
    CDialog* m_pDlgWnd;
};

// Check state: a push ticks the box for any value but 0, as a two-state box shows it; a pull
// gives 1 or 0.
void DDX_Check(CDataExchange* pDX, int nIDC, int& value);
// List index: a push of an index the list cannot show, or -1, leaves no item selected; a pull of
// no selection gives -1.
void DDX_CBIndex(CDataExchange* pDX, int nIDC, int& index);
// Text (UTF-8), whole and unchanged.
void DDX_Text(CDataExchange* pDX, int nIDC, std::string& value);
// Attaches the control to the object the first time; nothing afterwards.
void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& control);

}  // namespace oskaren::platform
