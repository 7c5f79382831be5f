// Message boxes without a person to answer them: each is written to the error output, so that a
// parent process sees what its child showed, and kept for the process's own tests.
#include <cstdio>
#include <mutex>
#include <vector>

#include <windows.h>
#include <tq/wstring.h>
#include <tqsim/commdlg.h>

namespace {

struct Shown {
    std::mutex lock;
    std::vector<tqsim::ShownMessageBox> boxes;
};

// Never destroyed: a library may show a box while the process ends.
Shown& TheShown()
{
    static Shown* shown = new Shown;
    return *shown;
}

}  // namespace

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type)
{
    tqsim::ShownMessageBox box;
    box.owner = owner;
    box.text = text ? text : u"";
    box.caption = caption ? caption : u"Error";
    box.type = type;
    std::fprintf(stderr, "MessageBox: %s: %s\n", tq::ToUtf8(box.caption).c_str(), tq::ToUtf8(box.text).c_str());
    std::fflush(stderr);
    {
        Shown& shown = TheShown();
        std::lock_guard<std::mutex> guard(shown.lock);
        shown.boxes.push_back(std::move(box));
    }
    return (type & 0xF) == MB_YESNO ? IDYES : IDOK;
}

namespace tqsim {

std::vector<ShownMessageBox> MessageBoxes()
{
    Shown& shown = TheShown();
    std::lock_guard<std::mutex> guard(shown.lock);
    return shown.boxes;
}

}  // namespace tqsim
