// Runs the stand-in's script: one command per line, answers printed with
// their HRESULT and VARIANT type. A failing command prints an error line and
// the script goes on.
#pragma once

#include <string>

#include "tools/host/lib/DummyDispatch.h"
#include "tools/host/lib/HostConnection.h"
#include "tools/host/lib/WindowWatcher.h"
#include "tools/host/script/Arguments.h"
#include "tools/host/script/ScriptOutput.h"
#include "tools/host/script/Sessions.h"

namespace host {

class ScriptRunner {
public:
    ScriptRunner(const HostOptions& options, ScriptOutput& out);
    // Quietly releases whatever the script left held.
    ~ScriptRunner();
    ScriptRunner(const ScriptRunner&) = delete;
    ScriptRunner& operator=(const ScriptRunner&) = delete;

    // Each line is echoed as "> line" before its answers (unless turned off).
    void setEcho(bool echo) { echo_ = echo; }
    void runScript(const std::wstring& text);
    void runLine(const std::wstring& line, int lineNumber = 0);
    // At the end of the script: actions still armed by on-window are dropped
    // and reported, with whatever the watcher did last.
    void finish();

    HostConnection& connection() { return *connection_; }
    DummyDispatch& someObject() { return *someObject_; }
    long errorCount() const { return errors_; }

private:
    using Handler = void (ScriptRunner::*)(const Arguments&);
    struct Command {
        const wchar_t* name;
        Handler handler;
    };
    static const Command kCommands[];

    // What the window watcher did comes out before the next line, so it shows
    // beside the call during which it happened.
    void say(const std::wstring& text) {
        flushWindowReports();
        out_.line(text);
    }
    void flushWindowReports();

    // ComponentCommands.cpp
    void create(const Arguments& a);
    void createDll(const Arguments& a);
    void adopt(IUnknown* object, HMODULE module);
    void init(const Arguments& a);
    void info(const Arguments& a);
    void extensionName(const Arguments& a);
    void shutdown(const Arguments& a);
    void release(const Arguments& a);
    void releaseComponent(bool quiet);

    // MemberCommands.cpp
    addin::ILanguageExtension& lang();
    bool resolve(const MemberRef& ref, bool property, const wchar_t* command, long& index);
    void listProperties(const Arguments& a);
    void listMethods(const Arguments& a);
    void findProperty(const Arguments& a);
    void findMethod(const Arguments& a);
    void nameOf(const Arguments& a);
    void readable(const Arguments& a);
    void writable(const Arguments& a);
    void parameterCount(const Arguments& a);
    void hasReturn(const Arguments& a);
    // One member by name or index, one out long: IsPropertyReadable and the like.
    using LongQuery = HRESULT (STDMETHODCALLTYPE addin::ILanguageExtension::*)(long, long*);
    void queryLong(const Arguments& a, bool property, const wchar_t* command, LongQuery query);
    void parameterDefault(const Arguments& a);
    void getProperty(const Arguments& a);
    void setProperty(const Arguments& a);
    void procedure(const Arguments& a);
    void function(const Arguments& a);
    void call(const Arguments& a, bool function);

    // HostCommands.cpp
    void pump(const Arguments& a);
    void sleep(const Arguments& a);
    void waitFile(const Arguments& a);
    void echoText(const Arguments& a);
    void events(const Arguments& a);
    void errors(const Arguments& a);
    void refs(const Arguments& a);
    void processUse(const Arguments& a);
    void profileDump(const Arguments& a);
    void profileSet(const Arguments& a);
    void profileErase(const Arguments& a);
    void profileClear(const Arguments& a);

    // WindowCommands.cpp
    void onWindow(const Arguments& a);
    void onWindowWait(const Arguments& a);

    // PageCommands.cpp
    ISpecifyPropertyPages& pages();
    bool componentPages(CAUUID& out, const wchar_t* command);
    IPropertyPage& page();
    HWND pageControl(const Arguments& a);
    void pageOpen(const Arguments& a);
    void pageCreate(const Arguments& a);
    void pageDump(const Arguments& a);
    void pageSet(const Arguments& a);
    void pageSelect(const Arguments& a);
    void pageCheck(const Arguments& a);
    void pageClick(const Arguments& a);
    void pageDirty(const Arguments& a);
    void pageStatus(const Arguments& a);
    void pageApply(const Arguments& a);
    void pageClose(const Arguments& a);
    void closePage(bool quiet);

    ScriptOutput& out_;
    HostConnection* connection_;
    DummyDispatch* someObject_;
    ComponentSession component_;
    PageSession page_;
    WindowWatcher windows_;
    bool echo_ = true;
    long errors_ = 0;
};

}  // namespace host
