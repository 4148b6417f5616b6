// The command-line processor without a database: reading the parameters, the
// mode dispatch, the messages and exit statuses of runs that fail before any
// row is read, and the application object's layers.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "AppFixtures.h"
#include "app/UCmdLineProcessor.h"
#include "app/UQuillmet.h"
#include "app/URegisterClasses.h"
#include "app/UScriptMaker.h"
#include "common/UException.h"
#include "common/UTextUtils.h"
#include "db/UDBLogonOption.h"
#include "db/UDBObjectFactory.h"
#include "session/UBatchOptions.h"
#include "session/UConvertSessionObjectFactory.h"
#include "session/UTableDestOptions.h"

namespace qm {
namespace {

// Records what the dispatch chose instead of running it.
class TRecordingProcessor : public TDBConvertCmdLineProcessor {
 public:
  using TDBConvertCmdLineProcessor::TDBConvertCmdLineProcessor;
  // The answer that Logon gives back. A test sets it before Execute, so one class covers both a
  // working and a refused logon.
  bool LogonResult = true;
  // The chosen steps in the order they ran. Tests compare the whole list, so an extra, missing or
  // swapped step fails as surely as a wrong path.
  TStringList Calls;

 protected:
  // The paths here name no files: only the dispatch is recorded.
  bool CheckBeforeLogon() override { return true; }
  // The entry is added before the result is returned, so a refused logon still shows as "logon".
  // That lets a case tell "tried and failed" from "never tried".
  bool Logon() override {
    Calls.push_back("logon");
    return LogonResult;
  }
  // The prefix and the path go into one string, so a single comparison proves both the branch
  // taken and the value handed to it, with the blanks around it already removed.
  void RunWorkspace(const std::string& path) override { Calls.push_back("workspace:" + path); }
  void RunSession(const std::string& path) override { Calls.push_back("session:" + path); }
  void RunSqlFile(const std::string& path, TSqlMode mode) override {
    // Two modes are named here and any other one falls to "check", which is what a plain sql=
    // parameter is expected to give.
    const char* word = mode == TSqlMode::Source ? "source" : mode == TSqlMode::Dest ? "dest" : "check";
    Calls.push_back(std::string(word) + ":" + path);
  }
};

// Runs the real Execute over a table of parameter lists, with the steps below it replaced by
// recording ones. The paths need not exist, because CheckBeforeLogon is overridden as well.
TEST(CmdLineProcessor, ParameterReadingAndDispatch) {
  struct Case {
    const char* name;
    TStringList args;
    // What Logon is to answer in this case, not what the case expects.
    bool logon;
    TStringList calls;
    int status;
  };
  // Rank decides between different names, not their order on the command line: workspace beats
  // session even when given second, and source_sql beats dest_sql, which beats sql. For one name
  // given twice the first counts. The last cases differ in what a refused logon means: with only
  // the bare word "hello" the status stays ExitSuccess, while "oracle_database=db:1521:X" with the
  // same refusal gives ExitLogonFailed.
  const Case cases[] = {
      {"session", {"session=/j/a.xlf"}, true, {"logon", "session:/j/a.xlf"}, ExitSuccess},
      {"name in capitals, blanks around the value",
       {"SESSION=  /j/a.xlf \t"},
       true,
       {"logon", "session:/j/a.xlf"},
       ExitSuccess},
      {"the first of two wins",
       {"session=/j/a.xlf", "Session=/j/b.xlf"},
       true,
       {"logon", "session:/j/a.xlf"},
       ExitSuccess},
      {"value after the first equals sign",
       {"session=/j/a=b.xlf"},
       true,
       {"logon", "session:/j/a=b.xlf"},
       ExitSuccess},
      {"a bare word after the parameters is ignored",
       {"session=/j/a.xlf", "nightly-load"},
       true,
       {"logon", "session:/j/a.xlf"},
       ExitSuccess},
      {"workspace wins over session",
       {"session=/j/a.xlf", "workspace=/j/w.txt"},
       true,
       {"logon", "workspace:/j/w.txt"},
       ExitSuccess},
      {"source_sql before dest_sql",
       {"dest_sql=/d.sql", "source_sql=/s.sql", "sql=/c.sql"},
       true,
       {"logon", "source:/s.sql"},
       ExitSuccess},
      {"dest_sql before sql", {"sql=/c.sql", "dest_sql=/d.sql"}, true, {"logon", "dest:/d.sql"}, ExitSuccess},
      {"sql", {"sql=/c.sql"}, true, {"logon", "check:/c.sql"}, ExitSuccess},
      {"an empty value names nothing",
       {"session=", "sql=/c.sql"},
       true,
       {"logon", "check:/c.sql"},
       ExitSuccess},
      {"nothing to run", {"logfile="}, true, {"logon"}, ExitSuccess},
      {"failed logon runs nothing", {"session=/j/a.xlf"}, false, {"logon"}, ExitLogonFailed},
      {"a bare word alone asks for nothing", {"hello"}, false, {"logon"}, ExitSuccess},
      {"failed logon from parameters", {"oracle_database=db:1521:X"}, false, {"logon"}, ExitLogonFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TTempDir dir;
    // A new processor for each case, so Calls starts empty and no exit status is carried over.
    TRecordingProcessor p(c.args);
    p.LogonResult = c.logon;
    // True even where the logon is refused: that failure is told through ExitStatus, not through
    // the return value.
    EXPECT_TRUE(p.Execute());
    EXPECT_EQ(p.Calls, c.calls);
    EXPECT_EQ(p.ExitStatus(), c.status);
  }
  // An empty list is the one input here that makes Execute return false, and it does so before the
  // logon. A single bare word is already enough to get past this point.
  TRecordingProcessor none(TStringList{});
  EXPECT_FALSE(none.Execute());
  EXPECT_TRUE(none.Calls.empty());
}

// Pins down how one name=value is split: at the first equals sign, with the name compared whole
// and in any case, and the value trimmed but its own case kept.
TEST(CmdLineProcessor, ParamValueRules) {
  const TStringList params = {"bare", "Oracle_Mode= SysDBA ", "mode=SYSOPER", "x==y", "=nameless"};
  EXPECT_EQ(CmdParamValue(params, "oracle_mode"), "SysDBA");
  // "Oracle_Mode" stands earlier in the list and ends in "mode", so getting SYSOPER shows that a
  // name never matches by its tail.
  EXPECT_EQ(CmdParamValue(params, "MODE"), "SYSOPER");
  // "x==y" is cut at the first sign, so the second one belongs to the value.
  EXPECT_EQ(CmdParamValue(params, "x"), "=y");
  EXPECT_EQ(CmdParamValue(params, "bare"), "");
  // An empty name finds the entry that starts with "=". The word "bare" comes first but has no
  // equals sign, so it is passed over.
  EXPECT_EQ(CmdParamValue(params, ""), "nameless");
}

// Logs on without a database: the runs that end before any connection is needed.
class TNoLogonProcessor : public TDBConvertCmdLineProcessor {
 public:
  using TDBConvertCmdLineProcessor::TDBConvertCmdLineProcessor;

 protected:
  // The paths here name no files: only the dispatch is recorded.
  bool CheckBeforeLogon() override { return true; }
  // Answering true without connecting lets the real session, workspace and script steps run and
  // report their own errors.
  bool Logon() override { return true; }
};

TEST(CmdLineProcessor, FailuresBeforeAnyRowAreLoggedWithTheirStatus) {
  RegisterAllClasses();
  test::TTempDir dir;
  TTarnwikSessionObjectFactory factory;
  const std::string log = dir.File("run.log");
  // The content is a proper [Load] section, so only the capitals in the extension can be what gets
  // this file refused.
  const std::string upper = test::WriteLines(dir.File("LOAD.XLF"), {"[Load]", "SourceFile=/nowhere.xlsx"});
  // Holds two lines, one empty and one of blanks. Blank lines do not count as content, so the
  // expected message calls the file empty.
  const std::string empty = test::WriteLines(dir.File("empty.xlf"), {"", "  "});
  const std::string noSection = test::WriteLines(dir.File("other.xlf"), {"[Other]", "DestTable=T1"});
  // Only the third line names a session, with blanks before it and a blank and a tab after it. The
  // expected error shows the bare path and is the only error, so the other lines must give no
  // message at all.
  const std::string blankLine = test::WriteLines(
      dir.File("w.txt"), {"", "# nightly loads", "  " + dir.File("missing.xlf") + " \t", "   "});

  struct Case {
    const char* name;
    TStringList args;
    TStringList lines;
    int status;
    bool dispatched = true;  // false: the failure escaped the dispatch (a session that cannot be loaded)
  };
  // A file that is found has its path logged as [info] before the error about it; a missing file
  // gives the error alone. The script s.sql does not exist either, yet the message is about the
  // source database, so that refusal comes before any look at the file.
  const Case cases[] = {
      {"missing session",
       {"session=" + dir.File("nope.xlf")},
       {"[error]\tsession file: " + dir.File("nope.xlf") + " not exists."},
       ExitSessionFailed},
      {"extension in capitals",
       {"session=" + upper},
       {"[info]\t" + upper, "[error]\tinvalid session file: " + upper},
       ExitSessionFailed},
      {"empty session",
       {"session=" + empty},
       {"[info]\t" + empty, "[error]\tThe session file " + empty + " is empty."},
       ExitSessionFailed,
       false},
      {"session without its section",
       {"session=" + noSection},
       {"[info]\t" + noSection,
        "[error]\tThe session file " + noSection + " has no [Load] section: it is not a saved session."},
       ExitSessionFailed,
       false},
      {"missing workspace",
       {"workspace=" + dir.File("nope.txt")},
       {"[error]\tworkspace file: " + dir.File("nope.txt") + " not exists."},
       ExitSessionFailed},
      {"workspace lines trimmed, blank lines and comments skipped",
       {"workspace=" + blankLine},
       {"[info]\t" + blankLine, "[error]\tsession file: " + dir.File("missing.xlf") + " not exists."},
       ExitSessionFailed},
      {"no source database for source_sql",
       {"source_sql=" + dir.File("s.sql")},
       {"[error]\tsource_sql: this program has no source database; run the script on the destination with "
        "dest_sql="},
       ExitScriptFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one log path and compare the whole log, so nothing from the case before may
    // be left in it.
    std::filesystem::remove(log);
    TStringList args = c.args;
    args.push_back("logfile=" + log);
    TNoLogonProcessor p(args);
    p.SetSessionObjectFactory(&factory);
    // The return value and the status are separate: a session that cannot be loaded makes Execute
    // return false, a missing one leaves it true, and both end in ExitSessionFailed.
    EXPECT_EQ(p.Execute(), c.dispatched);
    EXPECT_EQ(test::LogLines(log), c.lines);
    EXPECT_EQ(p.ExitStatus(), c.status);
  }

  // Without a logfile the run writes nothing anywhere.
  std::filesystem::remove(log);
  // Counts all entries below the folder by walking to the default-constructed end iterator. The
  // log is removed first, so the same count afterwards means that the run created no file under
  // any name there.
  const auto before = std::distance(std::filesystem::recursive_directory_iterator(dir.Path()), {});
  TNoLogonProcessor quiet({"session=" + dir.File("nope.xlf")});
  quiet.SetSessionObjectFactory(&factory);
  quiet.Execute();
  EXPECT_EQ(quiet.ExitStatus(), ExitSessionFailed);
  EXPECT_EQ(std::distance(std::filesystem::recursive_directory_iterator(dir.Path()), {}), before);
}

// Uses the processor without overrides, so the real Logon runs with neither logon parameters nor
// ini values to work from.
TEST(CmdLineProcessor, NoLogonValuesMeansNoRun) {
  RegisterAllClasses();
  test::TTempDir dir;
  TTarnwikSessionObjectFactory factory;
  // Declared before the processor, which is given only its address, so it is destroyed after the
  // processor is.
  TDBObjectFactory dest("Oracle");
  // The session has to exist and have a valid name, or the run would stop at the file check and
  // never reach the logon error expected below.
  const std::string session = test::WriteLines(dir.File("load.xlf"), {"[Load]", "SourceFile=/nowhere.xlsx"});
  const std::string log = dir.File("run.log");
  TDBConvertCmdLineProcessor p({"session=" + session, "logfile=" + log});
  p.SetDestLogon(&dest);
  p.SetSessionObjectFactory(&factory);
  EXPECT_TRUE(p.Execute());
  EXPECT_EQ(test::LogLines(log),
            TStringList{"[error]\tCan not logon Target DB, no cmd params, no ini values."});
  EXPECT_EQ(p.ExitStatus(), ExitLogonFailed);
}

// Each case leaves out one required parameter and expects a single message, with no script written
// and the session file untouched.
TEST(ScriptMaker, ChecksComeBeforeAnyConnectionOrFile) {
  RegisterAllClasses();
  test::TTempDir dir;
  const std::string session = test::WriteLines(dir.File("load.xlf"), {"[Load]"});
  struct Case {
    const char* name;
    TStringList params;
    const char* message;
  };
  const Case cases[] = {
      {"no session", {"oracle_username=u", "oracle_database=h:1:s"}, "Please enter session file name.\n"},
      {"no user name", {"session=" + session, "oracle_database=h:1:s"}, "Please enter Username.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ostringstream out, err;
    TStringList params = c.params;
    params.push_back("program=/bin/true");
    EXPECT_EQ(MakeSessionScript(params, out, err), ScriptBadParameters);
    EXPECT_EQ(err.str(), c.message);
    EXPECT_EQ(out.str(), "");
    EXPECT_FALSE(std::filesystem::exists(dir.File("load.sh")));
    // WriteLines ends each line with CR LF, so these bytes are exactly what was written above.
    EXPECT_EQ(test::ReadFileBytes(session), "[Load]\r\n");
  }
}

// quillmet-script --help (or -h) prints its usage and succeeds, whatever else is given.
TEST(ScriptMaker, HelpPrintsTheUsage) {
  // The element type is spelled out because nested braces alone give the loop no type to deduce.
  // The second list shows that -h wins even after an ordinary parameter.
  for (const TStringList& args : {TStringList{"--help"}, TStringList{"session=x.xlf", "-h"}}) {
    SCOPED_TRACE(args.back());
    const test::TRunResult r = test::RunCaptured(test::BuiltProgram("quillmet-script"), args);
    EXPECT_EQ(r.Status, ScriptMade) << r.Err;
    // Searching backwards from position 0 can match only at the very start, so this tests for a
    // prefix.
    EXPECT_EQ(r.Out.rfind("Usage: quillmet-script session=FILE", 0), 0u) << r.Out;
    EXPECT_NE(r.Out.find("Exit status: 0 written"), std::string::npos) << r.Out;
    EXPECT_EQ(r.Err, "");
  }
}

// The program as a user runs it: parameter names, usage and log file checks
// come before anything runs (no logon is attempted in any of these).
TEST(QuillmetExecutable, ParameterTable) {
  test::TTempDir dir;
  // A real session file, so that cases about a wrong parameter cannot fail over a missing file
  // instead.
  const std::string session = test::WriteLines(dir.File("load.xlf"), {"[Load]", "DestTable=T1"});
  const std::string log = dir.File("run.log");
  struct Case {
    const char* name;
    TStringList args;
    int status;
    const char* out;  // a text standard output holds ("" to expect it empty)
    std::string err;  // a text standard error holds ("" to expect it empty)
    bool logWritten;
  };
  // "sesion" is close enough to a known name to earn a suggestion, while for "colour" the expected
  // line ends right after the name. The case checkrows=0 also passes check=yes, because without it
  // the complaint would be about the missing check and not about the range.
  const Case cases[] = {
      {"known names, any case: runs (and fails at the logon, saying so)",
       {"Session=" + session, "LOGFILE=" + log},
       ExitLogonFailed,
       "",
       "quillmet: Can not logon Target DB, no cmd params, no ini values.\n",
       true},
      // What needs no database is refused before the logon, on standard error too.
      {"missing session, no logon, no logfile",
       {"session=" + dir.File("nonexist.xlf")},
       ExitSessionFailed,
       "",
       "quillmet: session file: " + dir.File("nonexist.xlf") + " not exists.\n",
       false},
      {"source_sql without logon",
       {"source_sql=" + dir.File("x.sql")},
       ExitScriptFailed,
       "",
       "quillmet: source_sql: this program has no source database",
       false},
      {"mistyped name",
       {"sesion=" + session, "logfile=" + log},
       ExitUsage,
       "",
       "quillmet: unknown parameter \"sesion\" (did you mean session?)\nquillmet: known parameters: session, "
       "workspace, sql, dest_sql, source_sql, logfile, loglevel, progress, check, checkrows, "
       "oracle_username,",
       false},
      {"unknown name",
       {"session=" + session, "colour=blue"},
       ExitUsage,
       "",
       "unknown parameter \"colour\"\n",
       false},
      {"blank before =",
       {"session =" + session, "logfile=" + log},
       ExitUsage,
       "",
       "quillmet: parameter name \"session \" has blanks around it: write session=value",
       false},
      {"blanks around = split by the shell",
       {"session", "=", session, "logfile=" + log},
       ExitUsage,
       "",
       "quillmet: parameter \"=\" has no name",
       false},
      {"bad progress value",
       {"session=" + session, "progress=maybe"},
       ExitUsage,
       "",
       "progress=maybe: the value must be yes or no",
       false},
      {"bad loglevel value",
       {"session=" + session, "loglevel=verbose"},
       ExitUsage,
       "",
       "loglevel=verbose: the value must be debug or info",
       false},
      {"bad check value",
       {"session=" + session, "check=maybe"},
       ExitUsage,
       "",
       "check=maybe: the value must be yes or no",
       false},
      {"checkrows without check=yes",
       {"session=" + session, "checkrows=10"},
       ExitUsage,
       "",
       "checkrows=10 limits a check: add check=yes",
       false},
      {"check of an SQL script",
       {"sql=" + session, "check=yes"},
       ExitUsage,
       "",
       "check=yes checks sessions and workspaces; an SQL script (sql=) cannot be checked",
       false},
      {"checkrows not a count",
       {"session=" + session, "check=yes", "checkrows=0"},
       ExitUsage,
       "",
       "checkrows=0: the value must be a whole number from 1 to 2147483647",
       false},
      {"--help", {"--help"}, ExitSuccess, "Usage: quillmet name=value ...\n", "", false},
      {"-h among other parameters", {"session=" + session, "-h"}, ExitSuccess, "Exit status: 0", "", false},
      {"log folder missing",
       {"session=" + session, "logfile=" + dir.File("no/such/run.log")},
       ExitUnexpected,
       "",
       "quillmet: can not write the log file ",
       false},
      {"log file is a folder",
       {"session=" + session, "logfile=" + dir.Path()},
       ExitUnexpected,
       "",
       "it is a folder; nothing was run",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(log);
    const test::TRunResult r = test::RunCaptured(test::QuillmetPath(), c.args);
    EXPECT_EQ(r.Status, c.status) << r.Err;
    // An empty expectation needs its own branch: searching for "" succeeds in any text, so it
    // would prove nothing.
    if (std::string(c.out).empty())
      EXPECT_EQ(r.Out, "");
    else
      EXPECT_NE(r.Out.find(c.out), std::string::npos) << r.Out;
    if (c.err.empty())
      EXPECT_EQ(r.Err, "");
    else
      EXPECT_NE(r.Err.find(c.err), std::string::npos) << r.Err;
    // Several refused cases pass a usable logfile= and still expect no file, so the parameters
    // must be checked before the log is opened.
    EXPECT_EQ(std::filesystem::exists(log), c.logWritten);
  }
}

TEST(QuillmetApp, BuildsItsLayersOnceAndFreesThem) {
  RegisterAllClasses();
  test::TTempDir dir;
  // The first call, with arguments, builds the object; the call without arguments below must
  // return that same one.
  TQuillmet& app = TQuillmet::Instance("/opt/quillmet/quillmet", {"session=/x.xlf"});
  EXPECT_EQ(&TQuillmet::Instance(), &app);
  EXPECT_EQ(&TApp::Instance(), &app);
  EXPECT_EQ(ConvertApp(), &app);
  EXPECT_EQ(SessionObjectFactory(), app.SessionObjectFactory());
  ASSERT_NE(app.DestLogonObject(), nullptr);
  EXPECT_EQ(app.SourceLogonObject(), nullptr);  // the source is a workbook
  EXPECT_EQ(app.SourceLogon(), nullptr);
  EXPECT_EQ(app.DestDBTypeName(), "Oracle");
  EXPECT_EQ(app.SourceDBTypeName(), "");
  EXPECT_EQ(DestDBObjectFactory(), app.DestLogonObject());
  // ASSERT rather than EXPECT, because the next line follows this pointer.
  ASSERT_NE(app.BatchFileCreator(), nullptr);
  // The layers share the application's one destination logon instead of each holding its own.
  EXPECT_EQ(app.BatchFileCreator()->DestLogon(), app.DestLogon());
  EXPECT_EQ(app.SessionManagers()->BatchFileCreator(), app.BatchFileCreator());
  // Not connected: the base system text only, and no database information.
  EXPECT_EQ(SplitString(app.SystemInfo(), '\n').size(), 3u);
  EXPECT_EQ(app.DestDBInfo(), "");
  EXPECT_EQ(app.SourceDBInfo(), "");

  // A second application object is refused and the first stays registered.
  TQuillmet other("quillmet", {});
  // Constructing a second object is allowed; it is Initialize that refuses it.
  EXPECT_THROW(other.Initialize(), EAbort);
  EXPECT_EQ(&TApp::Instance(), &app);

  // Must stay after all uses of app, since the reference is dangling from here on. The checks that
  // follow therefore go only through static and free functions, which must report nothing left.
  TQuillmet::FreeInstance();
  EXPECT_FALSE(TApp::IsRegistered());
  EXPECT_EQ(ConvertApp(), nullptr);
  EXPECT_EQ(SessionObjectFactory(), nullptr);
  EXPECT_EQ(DestDBObjectFactory(), nullptr);
}

}  // namespace
}  // namespace qm
