// The application object.
#pragma once

#include "afxwin.h"

class CVelmoraApp : public CWinApp {
public:
    CVelmoraApp();
    ~CVelmoraApp() override;

    // Runs the main dialog and returns FALSE, so that the framework ends the
    // process when the dialog closes.
    BOOL InitInstance() override;

    DECLARE_MESSAGE_MAP()
};

extern CVelmoraApp theApp;
