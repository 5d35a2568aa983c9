// CString when its buffer cannot be had: every change that needs a new
// buffer throws std::bad_alloc and leaves the string (and any copy that
// shares its buffer) as it was, and usable.
#include "afxstr.h"
#include "allocation_faults.h"

#include <gtest/gtest.h>

#include <new>
#include <string>

namespace {

using allocation_faults::FailingRun;
using allocation_faults::ForEachAllocationFailure;

struct Change {
    const char* name;
    void (*apply)(CString& s);
    const char* after;  // the string once the change is made
};

// Each starts from "before", whose buffer a copy shares, so that every one
// of them needs a buffer of its own.
const Change kChanges[] = {
    {"assign text", [](CString& s) { s = "replaced"; }, "replaced"},
    {"assign wide text", [](CString& s) { s = u"wide \u00e9"; }, "wide \xc3\xa9"},
    {"assign a character", [](CString& s) { s = 'c'; }, "c"},
    {"append a string", [](CString& s) { s += CString("after"); }, "beforeafter"},
    {"append text", [](CString& s) { s += "after"; }, "beforeafter"},
    {"append a character", [](CString& s) { s += '!'; }, "before!"},
    {"append itself", [](CString& s) { s += s; }, "beforebefore"},
    {"set a character", [](CString& s) { s.SetAt(0, 'B'); }, "Before"},
    {"format", [](CString& s) { s.Format("%s-%d", "n", 7); }, "n-7"},
    {"get a longer buffer", [](CString& s) { s.GetBufferSetLength(3); }, "bef"},
    {"concatenate", [](CString& s) { s = "<" + s + ">"; }, "<before>"},
    {"take the middle", [](CString& s) { s = s.Mid(1, 3); }, "efo"},
    {"repeat a character", [](CString& s) { s = CString('z', 3); }, "zzz"},
};

TEST(AfxStringAllocation, AFailedChangeThrowsAndLeavesTheStringAsItWas) {
    for (const Change& change : kChanges) {
        SCOPED_TRACE(change.name);
        const std::size_t points = ForEachAllocationFailure([&](FailingRun& run) {
            CString s("before");
            const CString shared = s;
            bool threw = false;
            run.Run([&] {
                try {
                    change.apply(s);
                } catch (const std::bad_alloc&) {
                    threw = true;
                }
            });
            SCOPED_TRACE(run.Point());
            const std::string expected = run.Failed() ? "before" : change.after;
            EXPECT_EQ(threw, run.Failed());
            EXPECT_EQ(s.View(), expected);
            EXPECT_EQ(shared.View(), "before");
            s += "+";  // still usable
            EXPECT_EQ(s.View(), expected + "+");
        });
        EXPECT_GE(points, 1u);
    }
}

TEST(AfxStringAllocation, AFailedConstructionThrowsBadAlloc) {
    const std::size_t points = ForEachAllocationFailure([](FailingRun& run) {
        bool threw = false;
        int length = 0;
        run.Run([&] {
            try {
                length = CString("made", 4).GetLength();
            } catch (const std::bad_alloc&) {
                threw = true;
            }
        });
        EXPECT_EQ(threw, run.Failed());
        EXPECT_EQ(length, run.Failed() ? 0 : 4);
    });
    EXPECT_EQ(points, 1u);
}

}  // namespace
