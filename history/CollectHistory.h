// Reading the whole URL history into a list.
#pragma once

#include "HistoryEntry.h"

// Appends one entry per record that the URL history service delivers, in
// delivery order. Returns FALSE when the service cannot be created or
// enumerated (the list is then unchanged), TRUE otherwise, also when the
// enumeration stops early. COM must be initialised on the calling thread.
// An interface pointer left empty by a call that reported success raises
// _com_error(E_POINTER), which passes to the caller.
BOOL CollectHistory(CHistoryEntryList& list);
