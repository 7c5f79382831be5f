// The second process of the tests of named objects. Commands:
//   echo MAPPING REPLY       reads the text in the named mapping, writes it back reversed after
//                            it and sets the named event REPLY
//   hold LOCK TAKEN READY    takes the named events LOCK and TAKEN (waiting for each), sets
//                            READY and then waits for ever, holding both
//   own MUTEX READY          takes the named mutex, sets READY and waits for ever
//   leave EVENT MAPPING      creates a named event and a named mapping and ends without closing
//                            them
#include <cstdio>
#include <cstring>
#include <string>

#include <windows.h>

namespace {

tq::wstring W(const char* s)
{
    return tq::FromUtf8(s);
}

int Echo(const char* mappingName, const char* replyName)
{
    HANDLE mapping = OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, W(mappingName).c_str());
    HANDLE reply = OpenEventW(EVENT_ALL_ACCESS, FALSE, W(replyName).c_str());
    if (!mapping || !reply)
        return 2;
    auto* text = static_cast<char*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0));
    if (!text)
        return 3;
    const size_t n = std::strlen(text);
    for (size_t i = 0; i < n; ++i)
        text[n + 1 + i] = text[n - 1 - i];
    text[2 * n + 1] = 0;
    SetEvent(reply);
    UnmapViewOfFile(text);
    return 0;
}

int Hold(const char* lockName, const char* takenName, const char* readyName)
{
    HANDLE lock = CreateEventW(nullptr, FALSE, TRUE, W(lockName).c_str());
    HANDLE taken = OpenEventW(EVENT_ALL_ACCESS, FALSE, W(takenName).c_str());
    HANDLE ready = OpenEventW(EVENT_ALL_ACCESS, FALSE, W(readyName).c_str());
    if (!lock || !taken || !ready)
        return 2;
    if (WaitForSingleObject(lock, INFINITE) != WAIT_OBJECT_0 || WaitForSingleObject(taken, INFINITE) != WAIT_OBJECT_0)
        return 3;
    SetEvent(ready);
    Sleep(INFINITE);
    return 0;
}

int Own(const char* mutexName, const char* readyName)
{
    HANDLE mutex = CreateMutexW(nullptr, FALSE, W(mutexName).c_str());
    HANDLE ready = OpenEventW(EVENT_ALL_ACCESS, FALSE, W(readyName).c_str());
    if (!mutex || !ready || WaitForSingleObject(mutex, INFINITE) != WAIT_OBJECT_0)
        return 2;
    SetEvent(ready);
    Sleep(INFINITE);
    return 0;
}

int Leave(const char* eventName, const char* mappingName)
{
    HANDLE e = CreateEventW(nullptr, TRUE, TRUE, W(eventName).c_str());
    HANDLE m = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, W(mappingName).c_str());
    return e && m ? 0 : 2;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "echo" && argc == 4)
        return Echo(argv[2], argv[3]);
    if (command == "hold" && argc == 5)
        return Hold(argv[2], argv[3], argv[4]);
    if (command == "own" && argc == 4)
        return Own(argv[2], argv[3]);
    if (command == "leave" && argc == 4)
        return Leave(argv[2], argv[3]);
    std::fprintf(stderr, "usage: %s echo|hold|own|leave ...\n", argv[0]);
    return 1;
}
