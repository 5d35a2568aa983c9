// Resource identifiers of the program.
#pragma once

#define IDD_MAIN_DIALOG 102
#define IDC_HISTORY_LIST 1001
#define IDI_MAIN_ICON 128
#define VS_VERSION_INFO 1
