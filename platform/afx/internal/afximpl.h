// The window framework's own state, shared by its source files; not part of
// the framework's surface.
#pragma once

#include "afxwin.h"

#include <memory>
#include <unordered_map>

// The objects bound to window handles. The handle looked up last is
// remembered: a list being filled gets thousands of messages in a row.
class HandleMap {
public:
    CWnd* Find(HWND hWnd) {
        if (hWnd == m_lastHandle && hWnd != NULL) return m_lastWnd;
        const auto it = m_map.find(hWnd);
        if (it == m_map.end()) return NULL;
        m_lastHandle = hWnd;
        m_lastWnd = it->second;
        return m_lastWnd;
    }
    void Add(HWND hWnd, CWnd* pWnd) { m_map.emplace(hWnd, pWnd); }
    // Forgets hWnd if it is bound to pWnd.
    void Remove(HWND hWnd, CWnd* pWnd) {
        const auto it = m_map.find(hWnd);
        if (it == m_map.end() || it->second != pWnd) return;
        m_map.erase(it);
        if (hWnd == m_lastHandle) m_lastHandle = NULL;
    }

private:
    std::unordered_map<HWND, CWnd*> m_map;
    HWND m_lastHandle = NULL;
    CWnd* m_lastWnd = NULL;
};

// What the framework keeps per thread: the message being dispatched (for
// CWnd::Default), the dialog DoModal is creating, and the handle maps.
struct AfxThreadState {
    AfxThreadState() = default;
    AfxThreadState(const AfxThreadState&) = delete;
    AfxThreadState& operator=(const AfxThreadState&) = delete;
    ~AfxThreadState();

    MSG msgCur{};
    CDialog* pDlgInit = nullptr;  // bound by AfxDlgProc at the dialog's first message
    int oleInitCount = 0;         // successful AfxOleInit calls not yet undone

    HandleMap permanentMap;                                        // bound objects
    std::unordered_map<HWND, std::unique_ptr<CWnd>> temporaryMap;  // FromHandle's stand-ins

    // Deletes the stand-ins of windows that no longer exist.
    void PurgeTemporaries();
};

AfxThreadState& AfxGetThreadState();

// Dispatches one message to a bound object: the framework's message boundary.
LRESULT AfxCallWndProc(CWnd* pWnd, HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam);

// Reports the exception being handled in one message box and disposes of it.
// Call only inside a catch block; never throws.
void AfxReportCurrentException() noexcept;
