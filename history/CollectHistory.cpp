#include "CollectHistory.h"

BOOL CollectHistory(CHistoryEntryList& list) {
    // Declared in this order so that the enumerator is released before the
    // service on every way out, exceptions included.
    IUrlHistoryStg2Ptr pHistory;
    IEnumSTATURLPtr pEnum;

    HRESULT hr = CoCreateInstance(CLSID_CUrlHistory, NULL, CLSCTX_INPROC_SERVER, IID_IUrlHistoryStg2,
                                  reinterpret_cast<void**>(&pHistory));
    if (FAILED(hr)) return FALSE;

    hr = pHistory->EnumUrls(&pEnum);
    if (FAILED(hr)) return FALSE;

    STATURL statUrl;
    ULONG fetched = 0;
    for (;;) {
        hr = pEnum->Next(1, &statUrl, &fetched);
        if (FAILED(hr) || fetched == 0) break;

        CHistoryEntry entry(statUrl);
        CoTaskMemFree(statUrl.pwcsUrl);
        CoTaskMemFree(statUrl.pwcsTitle);
        list.AddTail(entry);
    }
    return TRUE;
}
