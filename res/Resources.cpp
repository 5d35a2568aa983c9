// Dialog template 102, icon group 128, the version block, the command line's
// help and the application id, registered in the process's resource table during static
// initialisation.
#include "Resources.h"

#include "commctrl.h"
#include "resource.h"
#include "resource_table.h"

namespace res {

namespace {

const DIALOG_ITEM_TEMPLATE kMainDialogItems[] = {
    {
        .helpID = 0,
        .exStyle = 0,
        .style = WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | LVS_REPORT,  // 0x50810001
        .x = 7,
        .y = 7,
        .cx = 369,
        .cy = 188,
        .id = IDC_HISTORY_LIST,
        .windowClass = "SysListView32",
        .title = "List1",
        .creationData = nullptr,
        .cbCreationData = 0,
    },
};

const VERSION_STRING kVersionStrings[] = {
    {"Comments", "Display IE History, double click list to grab to history.txt"},
    {"CompanyName", ""},
    {"FileDescription", "Velmora and Grabber MFC Application"},
    {"FileVersion", "1, 0, 0, 1"},
    {"InternalName", "Velmora"},
    {"LegalCopyright", "Copyright (C) 2026 The Velmora developers"},
    {"LegalTrademarks", ""},
    {"OriginalFilename", "Velmora.EXE"},
    {"PrivateBuild", ""},
    {"ProductName", "Velmora Application"},
    {"ProductVersion", "1, 0, 0, 1"},
    {"SpecialBuild", ""},
};

// What `velmora --help` says after its usage line.
constexpr char kCommandLineHelp[] =
    "Velmora shows your web browser history in one window: the title, the address\n"
    "and the time of the last visit of each page, the newest visit on top. It reads\n"
    "the history of the Firefox and Chromium families and of other Linux browsers\n"
    "(GNOME Web, Falkon, qutebrowser, Konqueror, luakit, Angelfish, ELinks, NetSurf,\n"
    "Morph Browser and Otter Browser); `man velmora` lists the folders.\n"
    "Double-click the list to save every row to history.txt in the current directory.\n";

}  // namespace

const DIALOG_TEMPLATE kMainDialog{
    .extended = true,
    .helpID = 0,
    .exStyle = WS_EX_APPWINDOW,
    .style = WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT,  // 0x90C800C0
    .x = 0,
    .y = 0,
    .cx = 383,
    .cy = 202,
    .menu = nullptr,
    .windowClass = nullptr,
    .title = "Velmora - Double click the list to save to history.txt",
    .pointsize = 8,
    .weight = 0,
    .italic = 0,
    .charset = 1,
    .typeface = "MS Sans Serif",
    .items = kMainDialogItems,
    .cItems = static_cast<WORD>(sizeof kMainDialogItems / sizeof kMainDialogItems[0]),
};

const VERSION_INFO kVersionInfo{
    .fileVersion = {1, 0, 0, 1},
    .productVersion = {1, 0, 0, 1},
    .fileFlagsMask = 0x3F,
    .fileFlags = 0,
    .fileOS = 0x4,    // VOS__WINDOWS32
    .fileType = 0x1,  // VFT_APP
    .fileSubtype = 0,
    .dateMS = 0,
    .dateLS = 0,
    .stringBlock = "040904b0",
    .strings = kVersionStrings,
    .cStrings = sizeof kVersionStrings / sizeof kVersionStrings[0],
    .translationLanguage = 0x0409,
    .translationCodePage = 1200,
};

namespace {

// Registered before main runs; the icon's size is a constant of another
// file, initialised before any dynamic initialisation.
struct Registrar {
    Registrar() {
        const RESOURCE_ENTRY entries[] = {
            {RT_DIALOG, MAKEINTRESOURCE(IDD_MAIN_DIALOG), kLanguage, &kMainDialog, sizeof kMainDialog},
            {RT_GROUP_ICON, MAKEINTRESOURCE(IDI_MAIN_ICON), kLanguage, kMainIconIco,
             static_cast<DWORD>(kMainIconIcoSize)},
            {RT_VERSION, MAKEINTRESOURCE(VS_VERSION_INFO), kLanguage, &kVersionInfo, sizeof kVersionInfo},
            {RT_STRING, MAKEINTRESOURCE(IDS_COMMAND_LINE_HELP), kLanguage, kCommandLineHelp,
             sizeof kCommandLineHelp - 1},
            {RT_STRING, MAKEINTRESOURCE(IDS_APPLICATION_ID), kLanguage, VELMORA_APP_ID, sizeof VELMORA_APP_ID - 1},
        };
        RegisterResources(entries, sizeof entries / sizeof entries[0]);
    }
} const kRegistrar;

}  // namespace

// The anchor that links this object, and so the registration, into every
// program that links the resources (velmora_self_registering in CMake).
extern "C" const char res_registrar = 0;

}  // namespace res
