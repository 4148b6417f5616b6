// The page framework on fakes: the order of load, save and validation over a
// three-level controller tree, the error wrapping of loads and saves, the
// switching of view events, and the binding errors of packages and controllers.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QWidget>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "UiTestSupport.h"
#include "common/ULog.h"
#include "common/ULogAppender.h"
#include "engine/UDataConvertModel.h"
#include "ui/wizard/UDataConvertController.h"

namespace qm::ui {
namespace {

using Trace = std::vector<std::string>;

// AfterLoads is the one thing this model reports: the ini methods do nothing and Equals answers
// true, so a test sees whether a controller ran the hook and how often.
class TFakeModel : public TDataConvertModel {
 public:
  void SaveToIni(const std::string&, const std::string&) override {}
  void LoadFromIni(const std::string&, const std::string&) override {}
  bool Equals(const TDataConvertModel&) const override { return true; }
  void AfterLoad() override { ++AfterLoads; }
  int AfterLoads = 0;
};

// Writes to the same trace as the controllers, so view questions and controller calls end up in
// one ordered list that a test can compare whole.
class TFakeView : public TDataConvertView {
 public:
  TFakeView(std::string name, Trace& trace, bool valid)
      : FName(std::move(name)), FTrace(trace), FValid(valid) {}
  bool Validate() override {
    FTrace.push_back("view " + FName);
    return FValid;
  }

 private:
  std::string FName;
  Trace& FTrace;
  bool FValid;
};

// Records every operation; may fail its view check, its own check, or raise in load/save.
class TFakeController : public TDataConvertController {
 public:
  TFakeController(std::string name, Trace& trace) : Name(std::move(name)), FTrace(trace) {}
  void SaveSessionOptions() override {
    // Recorded before the throw, so a controller that fails still leaves its entry in the trace.
    FTrace.push_back("save " + Name);
    if (ThrowInSave) throw Exception("disk full in " + Name);
  }
  void LoadSessionOptions() override {
    FTrace.push_back("load " + Name);
    if (ThrowInLoad) throw Exception("bad value in " + Name);
  }
  bool CheckOptions() override {
    FTrace.push_back("check " + Name);
    return CheckPasses;
  }
  void InitUI(TUIPackage*) override {
    // ViewValid is copied into the view here, at binding time. Changing the flag after
    // SetUIPackage has no effect on a view that already exists.
    if (WithView) SetView(std::make_unique<TFakeView>(Name, FTrace, ViewValid));
  }
  void InitUIForSubControllers() override {
    // Handing each child the parent's package makes binding recursive: binding the root reaches a1
    // through a. The base class raises an error when a controller has children and lacks this
    // override.
    for (TDataConvertController* c : SubControllers()) c->SetUIPackage(UIPackage());
  }
  void Adopt(TFakeController* child) { AddSubController(child); }

  std::string Name;
  bool WithView = true, ViewValid = true, CheckPasses = true, ThrowInSave = false, ThrowInLoad = false;

 private:
  Trace& FTrace;
};

// root -> (a -> a1), b: three levels.
struct TTree {
  // Declared before the controllers because each keeps a reference to it: members are built in
  // declaration order and destroyed in reverse, so the trace outlives them.
  Trace trace;
  TFakeController root{"root", trace}, a{"a", trace}, a1{"a1", trace}, b{"b", trace};
  TPartUIPackage package;
  TTree() {
    // Adoption order is visiting order: a comes before b in every expected trace below.
    a.Adopt(&a1);
    root.Adopt(&a);
    root.Adopt(&b);
  }
  // Kept out of the constructor so that a test can set the flags first; InitUI reads them during
  // this call.
  void Bind() { root.SetUIPackage(&package); }
};

TEST(PageFramework, LoadsParentFirstAndSavesChildrenFirst) {
  TTree t;
  // The tree is not bound here: loading and saving run without a package or any view.
  t.root.LoadSessionOptionsAll();
  EXPECT_EQ(t.trace, (Trace{"load root", "load a", "load a1", "load b"}));
  t.trace.clear();
  t.root.SaveSessionOptionsAll();
  // Saving is post-order: a1 before its parent a, then the sibling b, and the root last. Loading
  // above is pre-order over the same tree.
  EXPECT_EQ(t.trace, (Trace{"save a1", "save a", "save b", "save root"}));
}

TEST(PageFramework, ValidateAllAsksViewThenCheckThenChildrenAndStopsAtFirstFalse) {
  struct Case {
    const char* name;
    void (*setup)(TTree&);
    bool result;
    Trace trace;
  };
  const Case cases[] = {
      {"all pass",
       [](TTree&) {},
       true,
       {"view root", "check root", "view a", "check a", "view a1", "check a1", "view b", "check b"}},
      {"root view fails: nothing else asked",
       [](TTree& t) { t.root.ViewValid = false; },
       false,
       {"view root"}},
      {"root check fails after its view",
       [](TTree& t) { t.root.CheckPasses = false; },
       false,
       {"view root", "check root"}},
      {"grandchild fails: b never asked",
       [](TTree& t) { t.a1.CheckPasses = false; },
       false,
       {"view root", "check root", "view a", "check a", "view a1", "check a1"}},
      {"a controller without a view is judged by its check and children",
       [](TTree& t) {
         // With no view, a contributes only its check. The walk then goes down to a1, whose view
         // refuses, so neither "check a1" nor anything of b appears.
         t.a.WithView = false;
         t.a1.ViewValid = false;
       },
       false,
       {"view root", "check root", "check a", "view a1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TTree t;
    c.setup(t);
    // Setup has to come before Bind, otherwise the views would be built with the default flags.
    t.Bind();
    // Leaves only what ValidateAll itself records.
    t.trace.clear();
    EXPECT_EQ(t.root.ValidateAll(), c.result);
    EXPECT_EQ(t.trace, c.trace);
  }
}

TEST(PageFramework, ErrorsAreLoggedOncePerLevelAndWrapped) {
  struct Case {
    const char* name;
    bool load;
    const char* outer;
    const char* operation;
    const char* cause;
  };
  // Both cases fail in a1, the deepest controller, so the error has to pass through three levels:
  // a1, a and root.
  const Case cases[] = {
      {"save", false, "Can not save session", "SaveSessionOptions", "disk full in a1"},
      {"load", true, "Can not load session", "LoadSessionOptions", "bad value in a1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TTree t;
    (c.load ? t.a1.ThrowInLoad : t.a1.ThrowInSave) = true;
    TMemoryLogAppender log;
    log.SetErrorThreshold();
    TLog::Global().AddAppender(&log);
    // Both stay empty if nothing is thrown, and the comparisons after the try block then fail.
    std::string outer, cause;
    try {
      if (c.load)
        t.root.LoadSessionOptionsAll();
      else
        t.root.SaveSessionOptionsAll();
    } catch (const ESessionOptionsError& e) {
      outer = e.what();
      cause = e.Cause();
    }
    // Detached before the assertions: a failing ASSERT returns from the test at once, and the
    // global log would be left holding a pointer to a destroyed local.
    TLog::Global().RemoveAppender(&log);
    EXPECT_EQ(outer, c.outer);
    EXPECT_EQ(cause, c.cause);
    TStringList lines = log.Lines();
    ASSERT_EQ(lines.size(), 3u) << log.Text();
    std::string op = std::string(".") + c.operation + ", ";
    // The innermost level logs the cause, for example "Class: TFakeController.SaveSessionOptions,
    // disk full in a1". The two levels above log the wrapping text instead, so the cause is
    // written once.
    EXPECT_NE(lines[0].find("Class: TFakeController" + op + c.cause), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("Class: TFakeController" + op + c.outer), std::string::npos) << lines[1];
    EXPECT_NE(lines[2].find("Class: TFakeController" + op + c.outer), std::string::npos) << lines[2];
    // Nothing after the failing controller ran.
    EXPECT_EQ(std::count(t.trace.begin(), t.trace.end(), std::string(c.load ? "load b" : "save b")), 0);
  }
}

// A view over one combo, as the page views are built: the combo's change
// updates nothing else and raises the view's change event.
class TComboView : public TDataConvertView {
 public:
  explicit TComboView(QComboBox* combo) {
    // The handler is registered under the combo's object name plus this event name, which gives
    // "cbbConvertRows.OnChange" in the test below.
    Listen(combo, &QComboBox::currentIndexChanged, "OnChange", [this] { RaiseChange(); });
  }
};

class TComboController : public TDataConvertController {
 public:
  explicit TComboController(QComboBox* combo) : FCombo(combo) {}
  void InitUI(TUIPackage*) override { SetView(std::make_unique<TComboView>(FCombo)); }
  void SaveSessionOptions() override { ++Saves; }
  void LoadSessionOptions() override {
    // Without this, setCurrentIndex would emit the combo's signal and the load would be treated as
    // a user's change, saving the options again. View() is dereferenced, so the controller must be
    // bound before it loads.
    View()->DisableEvents();
    FCombo->setCurrentIndex(LoadIndex);
    View()->RaiseChange();  // a page helper that raises the change itself stays silent too
    View()->EnableEvents();
  }
  int Saves = 0;
  // Differs from index 0, which a combo selects when its first items are added, so the load really
  // changes the index and would emit the signal.
  int LoadIndex = 2;

 private:
  QComboBox* FCombo;
};

TEST(PageFramework, EventsOffKeepProgrammaticChangesFromTheController) {
  QWidget form;
  // The form owns the combo; the controller only borrows the pointer. The form is declared first
  // and so outlives the controller.
  auto* combo = new QComboBox(&form);
  combo->setObjectName("cbbConvertRows");
  combo->addItems({"All", "Part", "Other"});
  TFakeModel model;
  TComboController controller(combo);
  controller.SetOptions(&model);
  int changes = 0;
  controller.OnChange = [&](TObject*) { ++changes; };
  TPartUIPackage package;
  controller.SetUIPackage(&package);
  TDataConvertView& view = *controller.View();
  EXPECT_EQ(view.RegisteredEvents(), (std::vector<std::string>{"cbbConvertRows.OnChange"}));

  controller.LoadSessionOptionsAll();
  EXPECT_EQ(combo->currentIndex(), 2);
  EXPECT_EQ(controller.Saves, 0);
  EXPECT_EQ(changes, 0);
  // Loading alone does not run the model's hook; it takes a change notification.
  EXPECT_EQ(model.AfterLoads, 0);

  // Switched off twice and on once: the live handler is back, not an empty one.
  view.DisableEvents();
  // Calls are not counted: one EnableEvents undoes both.
  view.DisableEvents();
  EXPECT_FALSE(view.HasHandler("cbbConvertRows.OnChange"));
  // A real change, from 2 to 0, so the signal is emitted and only the missing handler keeps Saves
  // at 0.
  combo->setCurrentIndex(0);
  EXPECT_EQ(controller.Saves, 0);
  view.EnableEvents();
  EXPECT_TRUE(view.HasHandler("cbbConvertRows.OnChange"));

  // A user's change saves this level, runs the model's hook and goes up.
  combo->setCurrentIndex(1);
  EXPECT_EQ(controller.Saves, 1);
  EXPECT_EQ(model.AfterLoads, 1);
  EXPECT_EQ(changes, 1);
}

TEST(PageFramework, ChangeWithoutListenerSkipsTheModelHook) {
  Trace trace;
  TFakeModel model;
  TFakeController c("c", trace);
  c.SetOptions(&model);
  // OnChange is still unset, so the notification ends without touching the model.
  c.DoChange(nullptr);
  EXPECT_EQ(model.AfterLoads, 0);
  c.OnChange = [](TObject*) {};
  c.SaveAndNotify();
  EXPECT_EQ(model.AfterLoads, 1);
  // A single entry: SaveAndNotify saved once, and the earlier DoChange saved nothing.
  EXPECT_EQ(trace, (Trace{"save c"}));
}

// Can take children but leaves InitUIForSubControllers alone, the combination that binding must
// refuse.
class TChildlessOverride : public TDataConvertController {
 public:
  void Adopt(TDataConvertController* c) { AddSubController(c); }
};

class TWantsConvertPackage : public TDataConvertController {
 public:
  void InitUI(TUIPackage* p) override { CastPackage<TConvertUIPackage>(p); }
};

TEST(PageFramework, BindingErrors) {
  TPartUIPackage part;
  // Turns the outcome into text, so a missing exception shows up as a readable mismatch with "no
  // error".
  auto messageOf = [&](auto f) {
    try {
      f();
    } catch (const std::exception& e) {
      return std::string(e.what());
    }
    return std::string("no error");
  };
  TChildlessOverride parent;
  TChildlessOverride child;
  // The child is what triggers the error: TComboController has no such override either, yet binds
  // without complaint because it has no children.
  parent.Adopt(&child);
  EXPECT_EQ(messageOf([&] { parent.SetUIPackage(&part); }),
            "Should inherited InitUIForSubControllers for TChildlessOverride");

  TWantsConvertPackage wants;
  // The cast is made inside InitUI, so the wrong kind of package is reported while binding, not at
  // first use.
  EXPECT_EQ(messageOf([&] { wants.SetUIPackage(&part); }),
            "Cast Error: TPartUIPackage to TConvertUIPackage, Real type: TPartUIPackage");
}

}  // namespace
}  // namespace qm::ui
