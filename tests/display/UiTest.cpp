// Input box, custom commands, dialogs driven by script actions, the debug
// line and the cockpit-view flag.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "VantorAPI.h"
#include "display/DisplaySystem.h"

namespace vantor::display {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The tests act on both ends of one shared DisplaySystem: they open boxes, commands and dialogs
// through the calls a module makes, then answer them through ds() as a script would, and compare
// the returned ActionResult with what the callbacks recorded. Callbacks are plain functions, so
// they report through a user data pointer or the global dialogLog. In the dialog tests the command
// "Shaker" runs openShaker, which opens a window served by shakerProc, and that procedure logs
// each message. Because the instance outlives a test, the fixture resets it before and after each
// one.
DisplaySystem& ds() { return DisplaySystem::instance(); }

class Ui : public ::testing::Test {
protected:
    void SetUp() override {
        ds().reset();
        ds().configure({});
    }
    void TearDown() override {
        // Closing delivers WM_DESTROY to a dialog that a test left open, so shakerProc clears its
        // window handle before the state is reset.
        ds().closeAll();
        ds().reset();
    }
};

// --- input box ---------------------------------------------------------------

struct InputLog {
    std::vector<std::string> answers;
    void* userData = nullptr;
};

// Logs the answer before judging it, so refused texts are recorded too. Returning false keeps the
// box open for another try, returning true closes it.
bool acceptOnlyAlpha(void*, char* text, void* userData) {
    auto* log = static_cast<InputLog*>(userData);
    log->answers.emplace_back(text);
    log->userData = userData;
    return std::strcmp(text, "Alpha") == 0;
}

TEST_F(Ui, InputIsRefusedWithoutABoxThenKeptOpenUntilTheCallbackAccepts) {
    const ActionResult none = ds().input("Alpha");
    EXPECT_FALSE(none.ok);
    EXPECT_THAT(none.message, HasSubstr("no input box is open"));

    InputLog log;
    vapiOpenInputBox("Target Base", acceptOnlyAlpha, nullptr, 20, &log);
    const ActionResult wrong = ds().input("Nowhere");
    EXPECT_FALSE(wrong.ok);
    EXPECT_THAT(wrong.message, HasSubstr("not accepted by \"Target Base\"; the box stays open"));
    EXPECT_TRUE(ds().input("Alpha").ok);
    EXPECT_THAT(log.answers, ElementsAre("Nowhere", "Alpha"));
    // The pointer given at opening must reach the callback unchanged.
    EXPECT_EQ(log.userData, &log);
    EXPECT_FALSE(ds().input("again").ok) << "accepted: the box closed";
}

// Counts its calls in userData and opens another box on the first call only. Both calls return
// true, so accepting the first answer must not close the box that was opened during that same
// callback.
bool reopenOnce(void*, char*, void* userData) {
    auto* opened = static_cast<int*>(userData);
    if (++*opened == 1) vapiOpenInputBox("Second", reopenOnce, "x", 10, userData);
    return true;
}

TEST_F(Ui, ABoxOpenedFromInsideTheCallbackStaysOpen) {
    int opened = 0;
    vapiOpenInputBox("First", reopenOnce, nullptr, 20, &opened);
    EXPECT_TRUE(ds().input("1").ok);
    EXPECT_TRUE(ds().input("2").ok) << "the second box took the answer";
    // Answer "1" raises the count to 1 and opens "Second", and "2" raises it to 2 and opens
    // nothing, so "3" finds no box.
    EXPECT_FALSE(ds().input("3").ok);
    EXPECT_EQ(opened, 2);
}

// --- custom commands ---------------------------------------------------------

void countCalls(void* context) { ++*static_cast<int*>(context); }

TEST_F(Ui, CustomCommandsRunByLabelUntilUnregistered) {
    int calls = 0;
    const int id = vapiRegisterCustomCmd("Quake", "Shakes things", countCalls, &calls);
    EXPECT_NE(id, 0);
    EXPECT_TRUE(ds().command("Quake").ok);
    EXPECT_EQ(calls, 1);
    const ActionResult unknown = ds().command("Quack");
    EXPECT_FALSE(unknown.ok);
    EXPECT_THAT(unknown.message, HasSubstr("no custom command \"Quack\" (registered: Quake)"));
    EXPECT_TRUE(vapiUnregisterCustomCmd(id));
    // An id is good for one unregistration; the second attempt reports false.
    EXPECT_FALSE(vapiUnregisterCustomCmd(id));
    EXPECT_FALSE(ds().command("Quake").ok);
    // The count still stands at 1, which shows that neither the unknown label nor the removed
    // command reached the callback.
    EXPECT_EQ(calls, 1);
    // Zero is the failure value, returned for a missing label or a missing function, which is why
    // the successful registration above is checked against 0.
    EXPECT_EQ(vapiRegisterCustomCmd(nullptr, "x", countCalls, nullptr), 0);
    EXPECT_EQ(vapiRegisterCustomCmd("x", "x", nullptr, nullptr), 0);
}

// --- dialogs -------------------------------------------------------------------

enum { kEnabledBox = 1057, kFrequency = 1059, kTest = 1065, kOk = 1063, kCancel = 1064 };

// The group box and the label share the id -1, as no test addresses them. The other ids must be
// distinct, since script actions and shakerProc find a control by its id.
const DialogControl kControls[] = {
    {-1, DLGCTRL_GROUPBOX, "Thrust effects", 7, 18, 255, 50, 0},
    {kEnabledBox, DLGCTRL_CHECKBOX, "enabled", 12, 28, 41, 8, DLGSTYLE_TABSTOP},
    {-1, DLGCTRL_LABEL, "frequency", 57, 39, 30, 8, 0},
    {kFrequency, DLGCTRL_EDIT, "", 92, 37, 29, 12, DLGSTYLE_TABSTOP | DLGSTYLE_BORDER | DLGSTYLE_AUTOSCROLL},
    {kTest, DLGCTRL_BUTTON, "Test", 227, 28, 25, 35, DLGSTYLE_TABSTOP},
    {kOk, DLGCTRL_BUTTON, "OK", 150, 206, 50, 14, DLGSTYLE_TABSTOP},
    {kCancel, DLGCTRL_BUTTON, "Cancel", 207, 206, 50, 14, DLGSTYLE_TABSTOP},
};
// The id 101 must match the one openShaker asks for, and the title shows up in the refusal message
// that a test compares.
const DialogResource kResource = {101,
                                  "Shaker v1",
                                  "MS Sans Serif",
                                  8,
                                  267,
                                  227,
                                  DLGSTYLE_POPUP | DLGSTYLE_CAPTION | DLGSTYLE_SYSMENU | DLGSTYLE_VISIBLE,
                                  kControls,
                                  static_cast<int>(std::size(kControls))};

// A handle made from a plain number. It only has to be the same when the resource is registered
// and when the dialog is opened.
HINSTANCE module() { return reinterpret_cast<HINSTANCE>(uintptr_t{0x5150}); }

struct DialogLog {
    std::vector<std::pair<UINT, unsigned>> messages;  // message, low word of wparam
    std::vector<unsigned> notifications;              // high word of command messages
    LPARAM initParam = 0;
    // State of the check box as read while its command was being handled, not afterwards.
    bool enabledAtCommand = false;
    std::string frequencyAtOk;
    HWND window = nullptr;
};
// Global because shakerProc and openShaker write to it directly; Dialogs::SetUp replaces it with a
// fresh one, so nothing carries over between tests.
DialogLog dialogLog;

// Every message is logged before it is handled, including those passed on to the default
// procedure, so the last entry is the latest message delivered.
INT_PTR shakerProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
    dialogLog.messages.emplace_back(message, LowWord(wparam));
    switch (message) {
        case WM_INITDIALOG:
            dialogLog.initParam = lparam;
            // The box starts checked, so the first click in the test clears it.
            CheckDlgButton(dialog, kEnabledBox, BST_CHECKED);
            SetDlgItemTextA(dialog, kFrequency, "2.0");
            return 1;
        case WM_DESTROY:
            dialogLog.window = nullptr;
            return 0;
        case WM_COMMAND:
            dialogLog.notifications.push_back(HighWord(wparam));
            switch (LowWord(wparam)) {
                case kEnabledBox:
                    dialogLog.enabledAtCommand = IsDlgButtonChecked(dialog, kEnabledBox) == BST_CHECKED;
                    return 1;
                case kOk: {
                    // Room for seven characters and the terminating zero; a longer entry would be
                    // cut.
                    char text[8];
                    GetDlgItemTextA(dialog, kFrequency, text, sizeof text);
                    dialogLog.frequencyAtOk = text;
                    // The text has to be read before this call, because reads through the handle
                    // of a closed dialog return nothing.
                    vapiCloseDialog(dialog);
                    return 1;
                }
                case kCancel:
                // The close box sends IDCANCEL although no control has that id, so it shares the
                // path of the Cancel button.
                case IDCANCEL:
                    vapiCloseDialog(dialog);
                    return 1;
            }
            // Reached by commands without a case of their own, such as those of the edit field and
            // the Test button.
            return vapiDefDialogProc(dialog, message, wparam, lparam);
    }
    return vapiDefDialogProc(dialog, message, wparam, lparam);
}

// The handle is stored only after vapiOpenDialog returns, so a message sent during opening must
// use the procedure's own dialog parameter.
void openShaker(void*) { dialogLog.window = vapiOpenDialog(module(), 101, shakerProc, &dialogLog); }

class Dialogs : public Ui {
protected:
    void SetUp() override {
        // The base class resets the display system, so the registrations below have to follow it.
        Ui::SetUp();
        dialogLog = DialogLog{};
        vapiRegisterDialogResource(module(), &kResource);
        vapiRegisterCustomCmd("Shaker", "settings", openShaker, nullptr);
    }
    // Needs at least one logged message, so a dialog must have been opened before.
    static UINT lastMessage() { return dialogLog.messages.back().first; }
};

TEST_F(Dialogs, ADialogDrivenByScriptActions) {
    ASSERT_TRUE(ds().command("Shaker").ok);
    HWND w = dialogLog.window;
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(dialogLog.messages.front().first, UINT{WM_INITDIALOG});
    EXPECT_EQ(dialogLog.initParam, reinterpret_cast<LPARAM>(&dialogLog));
    EXPECT_EQ(vapiGetDialogContext(w), &dialogLog);

    // An auto check box toggles before its command arrives.
    EXPECT_TRUE(ds().dialog("click", kEnabledBox).ok);
    EXPECT_EQ(dialogLog.messages.back(), std::make_pair(UINT{WM_COMMAND}, unsigned{kEnabledBox}));
    EXPECT_FALSE(dialogLog.enabledAtCommand);
    EXPECT_TRUE(ds().dialog("check", kEnabledBox).ok);
    EXPECT_TRUE(dialogLog.enabledAtCommand);
    const std::size_t count = dialogLog.messages.size();
    // Unlike "click", which toggles, "check" asks for a state: the box went from checked to
    // cleared by the click, then back to checked, and this repeat has nothing to do.
    const ActionResult again = ds().dialog("check", kEnabledBox);
    EXPECT_TRUE(again.ok);
    EXPECT_THAT(again.message, HasSubstr("already checked"));
    EXPECT_EQ(dialogLog.messages.size(), count) << "no command when nothing changes";

    // Typing sets the edit's text and tells the procedure.
    EXPECT_TRUE(ds().dialog("type", kFrequency, "3.5").ok);
    // The high word of wparam carries the notification code, while the low word carries the
    // control's id.
    EXPECT_EQ(dialogLog.notifications.back(), 0x0300u);
    char text[16];
    // The returned length leaves out the terminating zero: 3 for "3.5".
    EXPECT_EQ(GetDlgItemTextA(w, kFrequency, text, sizeof text), 3u);
    EXPECT_STREQ(text, "3.5");
    EXPECT_EQ(GetDlgItemTextA(w, kFrequency, text, 3), 2u) << "size - 1 characters and a zero";
    EXPECT_STREQ(text, "3.");

    // A held button reads as pushed until released; the release is a click.
    EXPECT_TRUE(ds().dialog("hold", kTest).ok);
    EXPECT_EQ(SendDlgItemMessageA(w, kTest, BM_GETSTATE, 0, 0) & BST_PUSHED, BST_PUSHED);
    EXPECT_TRUE(ds().dialog("release", kTest).ok);
    EXPECT_EQ(SendDlgItemMessageA(w, kTest, BM_GETSTATE, 0, 0) & BST_PUSHED, 0);
    EXPECT_EQ(dialogLog.messages.back(), std::make_pair(UINT{WM_COMMAND}, unsigned{kTest}));
    EXPECT_FALSE(ds().dialog("release", kTest).ok) << "not held any more";

    // A disabled button refuses clicks.
    EXPECT_FALSE(EnableWindow(GetDlgItem(w, kOk), 0)) << "was enabled";
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(w, kOk)));
    const ActionResult disabled = ds().dialog("click", kOk);
    EXPECT_FALSE(disabled.ok);
    EXPECT_THAT(disabled.message, HasSubstr("dialog \"Shaker v1\": click 1063: control 1063 is disabled"));
    EXPECT_TRUE(EnableWindow(GetDlgItem(w, kOk), 1)) << "was disabled";

    // OK reads the field and closes: WM_DESTROY, and the dialog is gone.
    EXPECT_TRUE(ds().dialog("click", kOk).ok);
    // This is the typed text, not the "2.0" set at WM_INITDIALOG.
    EXPECT_EQ(dialogLog.frequencyAtOk, "3.5");
    EXPECT_EQ(lastMessage(), UINT{WM_DESTROY});
    EXPECT_EQ(dialogLog.window, nullptr);
    const ActionResult closed = ds().dialog("click", kCancel);
    EXPECT_FALSE(closed.ok);
    EXPECT_THAT(closed.message, HasSubstr("no dialog is open"));

    // The old handle is dead: every call fails without touching anything.
    EXPECT_EQ(GetDlgItem(w, kOk), nullptr);
    EXPECT_FALSE(SetDlgItemTextA(w, kFrequency, "1"));
    EXPECT_EQ(GetDlgItemTextA(w, kFrequency, text, sizeof text), 0u);
    EXPECT_FALSE(vapiCloseDialog(w));
    EXPECT_EQ(vapiGetDialogContext(w), nullptr);
}

TEST_F(Dialogs, WrongActionsAreRefused) {
    ASSERT_TRUE(ds().command("Shaker").ok);
    struct Case {
        const char* kind;
        int id;
        const char* says;
    };
    // Apart from 4711, the ids belong to real controls, so those refusals come from the wrong
    // control type or, in the last row, from the unknown action.
    const Case cases[] = {
        {"click", 4711, "no control 4711"},
        {"type", kOk, "not an edit field"},
        {"check", kFrequency, "not a check box"},
        {"hold", kEnabledBox, "not a push button"},
        {"squeeze", kOk, "dialog action \"squeeze\" unknown"},
    };
    // A refused action leaves the dialog open, which the close box step after the loop depends on.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        const ActionResult r = ds().dialog(c.kind, c.id);
        EXPECT_FALSE(r.ok);
        EXPECT_THAT(r.message, HasSubstr(c.says));
    }
    // The close box: the cancel command even without a control of that id.
    EXPECT_TRUE(ds().dialog("click", IDCANCEL).ok);
    EXPECT_EQ(lastMessage(), UINT{WM_DESTROY});
}

TEST_F(Dialogs, UnknownResourcesOpenNothingAndTheEndOfARunClosesDialogs) {
    EXPECT_EQ(vapiOpenDialog(module(), 999, shakerProc, nullptr), nullptr);
    // The right id under another module handle also fails: a resource is found by handle and id
    // together.
    EXPECT_EQ(vapiOpenDialog(reinterpret_cast<HINSTANCE>(uintptr_t{1}), 101, shakerProc, nullptr), nullptr);
    ASSERT_TRUE(ds().command("Shaker").ok);
    ds().closeAll();
    EXPECT_EQ(lastMessage(), UINT{WM_DESTROY});
    EXPECT_EQ(dialogLog.window, nullptr);
}

TEST_F(Dialogs, ControlKitRegistrationIsRecorded) {
    EXPECT_TRUE(VantorCtrlRegisterClasses(module()));
    EXPECT_TRUE(VantorCtrlUnregisterClasses(module()));
    EXPECT_FALSE(VantorCtrlUnregisterClasses(module())) << "nothing left to unregister";
}

// --- debug line and view ---------------------------------------------------------

TEST_F(Ui, TheDebugLineIsWhatModulesWroteConvertedToUtf8) {
    EXPECT_EQ(ds().debugString(), "");
    // The byte B0 is the degree sign in the module's one-byte text; in UTF-8 it becomes two bytes.
    std::snprintf(vapiDebugString(), 256, "dv %d m/s, 12\xB0", 40);
    EXPECT_EQ(ds().debugString(), "dv 40 m/s, 12\u00B0");
    // Fills all 256 bytes, so the reader must stop by itself; it yields 255 characters, keeping
    // the last place for the zero.
    std::memset(vapiDebugString(), 'x', 256);  // a module that forgot the terminating zero
    EXPECT_EQ(ds().debugString().size(), 255u);
    ds().reset();
    EXPECT_EQ(ds().debugString(), "");
}

TEST_F(Ui, TheViewFlagFollowsTheScript) {
    EXPECT_TRUE(vapiCameraInternal()) << "runs start in the cockpit";
    EXPECT_TRUE(ds().view(false).ok);
    EXPECT_FALSE(vapiCameraInternal());
    EXPECT_TRUE(ds().view(true).ok);
    EXPECT_TRUE(vapiCameraInternal());
}

}  // namespace
}  // namespace vantor::display
