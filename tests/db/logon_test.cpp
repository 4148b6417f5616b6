// Logon options: connection settings, connection names, command-line
// parameters, batch parameters, session-file sections and saved connections
// in the key/value store; the logon's error messages without a server.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <vector>

#include "TestTempDir.h"
#include "common/UException.h"
#include "common/UKeyValueStore.h"
#include "common/UMyIniFile.h"
#include "db/UDBLogon.h"
#include "db/UOracleDBLogonOption.h"
#include "db/UPasswordCipher.h"
#include "db/USSHConnection.h"
#include "db/access/UUniConnection.h"

namespace qm {
namespace {

// Each row fills a new option object and applies it to a connection that still holds old values,
// so the expected Port 0 and empty Database show that SetToConnection clears them. The whole
// address travels in Server: "db1", "1521" and "ORCL" become "db1:1521/ORCL" with Direct set to
// True. CharLength is derived from UseUnicode: "True" or "true" gives 0, while "False", "0" and an
// empty value give 1.
TEST(OracleLogonOption, SetToConnection) {
  struct Case {
    const char* name;
    const char* protocol;
    const char* server;
    const char* port;
    const char* database;
    const char* useUnicode;
    const char* mode;
    const char* expServer;
    const char* expDirect;
    const char* expCharLength;
    const char* expMode;
  };
  // A database text that already holds host and port wins over the separate Server and Port and
  // turns Direct on, even when the protocol says "OCI Connect". That is why "ignored" and "1" must
  // not turn up in the result. A leading slash in Database is not doubled: "/sales.example.com"
  // gives "db1:1522/sales.example.com". Modes are matched without regard to case, and an unknown
  // one such as "admin" falls back to cmNormal.
  const Case cases[] = {
      {"client connect by net service name", "OCI Connect", "", "", "ORCL", "True", "Normal", "ORCL", "False",
       "0", "cmNormal"},
      // A new TCP/IP logon names a service unless SID is chosen.
      {"direct connect from the parts", "TCP/IP Connect", "db1", "1521", "ORCL", "False", "SYSDBA",
       "db1:1521/ORCL", "True", "1", "cmSysDBA"},
      {"database already holds host:port:sid", "OCI Connect", "ignored", "1", "dbhost:1521:ORCL", "true",
       "sysoper", "dbhost:1521:ORCL", "True", "0", "cmSysOper"},
      {"database already holds host:port/service", "OCI Connect", "ignored", "1", "dbhost:1521/ORCLPDB1",
       "true", "normal", "dbhost:1521/ORCLPDB1", "True", "0", "cmNormal"},
      {"direct connect by service name from the parts", "TCP/IP Connect", "db1", "1522", "/sales.example.com",
       "False", "normal", "db1:1522/sales.example.com", "True", "1", "cmNormal"},
      {"unknown protocol counts as TCP/IP", "", "h", "1522", "X", "0", "SysDba", "h:1522/X", "True", "1",
       "cmSysDBA"},
      {"empty unicode and unknown mode", "OCI Connect", "", "", "ORCL", "", "admin", "ORCL", "False", "1",
       "cmNormal"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TOracleDBLogonOption o;
    o.Username = "scott";
    o.Password = "tiger";
    o.Protocol = c.protocol;
    o.Server = c.server;
    o.Port = c.port;
    o.Database = c.database;
    o.UseUnicode = c.useUnicode;
    o.Mode = c.mode;
    TUniConnection conn;
    conn.SetPort(4217);  // left over from an earlier tunnel logon
    conn.SetDatabase("old");
    // Direct starts as True so that the rows with a net service name show it being set back to
    // False, not merely left unset.
    conn.SpecificOptions().SetValues("Direct", "True");
    o.SetToConnection(conn);
    EXPECT_EQ(conn.Username(), "scott");
    EXPECT_EQ(conn.Password(), "tiger");
    EXPECT_EQ(conn.Server(), c.expServer);
    EXPECT_EQ(conn.Port(), 0);
    EXPECT_EQ(conn.Database(), "");
    EXPECT_EQ(conn.SpecificOptions().Values("Direct"), c.expDirect);
    // UseUnicode is handed on exactly as entered, even when it is empty or "0"; only CharLength
    // interprets it.
    EXPECT_EQ(conn.SpecificOptions().Values("UseUnicode"), c.useUnicode);
    EXPECT_EQ(conn.SpecificOptions().Values("CharLength"), c.expCharLength);
    EXPECT_EQ(conn.SpecificOptions().Values("ConnectMode"), c.expMode);
  }
}

// This is the reverse of SetToConnection: the single Server text is taken apart into protocol,
// host, port and database. ConnectMode loses its prefix and comes back in lower case, so cmSysDBA
// reads "sysdba" and an empty mode reads "normal".
TEST(OracleLogonOption, GetFromConnection) {
  struct Case {
    const char* name;
    const char* server;
    const char* connectMode;
    const char* protocol;
    const char* host;
    const char* port;
    const char* database;
    const char* mode;
  };
  // Without a colon or slash the text is a net service name and lands in Database, leaving Server
  // and Port empty. Splitting stops after the port, so "db1:1521:A:B" yields "db1", "1521" and
  // "A:B". A service name keeps its leading slash, which is what tells "/ORCLPDB1" from a SID of
  // the same spelling.
  const Case cases[] = {
      {"net service name", "ORCL", "cmNormal", "OCI Connect", "", "", "ORCL", "normal"},
      {"host, port and SID", "db1:1521:ORCL", "cmSysDBA", "TCP/IP Connect", "db1", "1521", "ORCL", "sysdba"},
      {"host and port only", "db1:1521", "cmSysOper", "TCP/IP Connect", "db1", "1521", "", "sysoper"},
      {"further colons stay in the SID", "db1:1521:A:B", "", "TCP/IP Connect", "db1", "1521", "A:B",
       "normal"},
      {"host, port and service name", "db1:1521/ORCLPDB1", "", "TCP/IP Connect", "db1", "1521", "/ORCLPDB1",
       "normal"},
      {"host and service name", "db1/ORCLPDB1", "", "TCP/IP Connect", "db1", "", "/ORCLPDB1", "normal"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TUniConnection conn;
    conn.SetUsername("scott");
    conn.SetPassword("tiger");
    conn.SetServer(c.server);
    conn.SpecificOptions().SetValues("ConnectMode", c.connectMode);
    conn.SpecificOptions().SetValues("UseUnicode", "True");
    TOracleDBLogonOption o;
    o.GetFromConnection(conn);
    EXPECT_EQ(o.Username, "scott");
    EXPECT_EQ(o.Password, "tiger");
    EXPECT_EQ(o.Protocol, c.protocol);
    EXPECT_EQ(o.Server, c.host);
    EXPECT_EQ(o.Port, c.port);
    EXPECT_EQ(o.Database, c.database);
    EXPECT_EQ(o.Mode, c.mode);
    EXPECT_EQ(o.UseUnicode, "True");
  }
}

// The name is the user, "@" and then the address parts joined by colons. Port 0 and an empty
// database add nothing, and an empty user drops the "@" too. With host "h", port 1521 and no
// database the result is "u@h:1521", without a colon at the end.
TEST(OracleLogonOption, ConnectionName) {
  struct Case {
    const char* name;
    const char* user;
    const char* server;
    int port;
    const char* database;
    const char* expected;
  };
  const Case cases[] = {
      {"direct connect", "scott", "db1:1521:ORCL", 0, "", "scott@db1:1521:ORCL"},
      {"client connect", "scott", "ORCL", 0, "", "scott@ORCL"},
      {"no user", "", "ORCL", 0, "", "ORCL"},
      {"bare host with port and database", "u", "127.0.0.1", 4217, "ORCL", "u@127.0.0.1:4217:ORCL"},
      {"trailing colon removed once", "u", "h", 1521, "", "u@h:1521"},
      {"domain user", "CORP\\scott", "ORCL", 0, "", "CORP\\scott@ORCL"},
      {"nothing", "", "", 0, "", ""},
  };
  // One option object serves all rows and its own fields stay untouched, so the name can only come
  // from the connection passed in.
  TOracleDBLogonOption o;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TUniConnection conn;
    conn.SetUsername(c.user);
    conn.SetServer(c.server);
    conn.SetPort(c.port);
    conn.SetDatabase(c.database);
    EXPECT_EQ(o.ConnectionName(conn), c.expected);
  }
}

// Parameter names are matched without regard to case and values are trimmed, as "USERNAME= scott "
// shows. The protocol is not a parameter but is derived from the database text: "dbhost:1521:ORCL"
// and "dbhost:1521/ORCLPDB1" mean TCP/IP, while "a:b" with its single colon and "ORCL" stay with
// the Oracle client.
TEST(OracleLogonOption, LoadFromParamsPrecedence) {
  struct Case {
    const char* name;
    TStringList params;
    const char* user;
    const char* password;
    const char* database;
    const char* mode;
    const char* unicode;
    const char* protocol;
  };
  // The two name forms treat case differently: "oracle_mode=SYSDBA" is stored as "sysdba" and
  // "oracle_unicode=TRUE" as "true", but "mode=SYSDBA" and "unicode=True" keep their spelling.
  // When neither form is given, the mode is empty and UseUnicode is "False".
  const Case cases[] = {
      {"oracle_ names win over short names",
       {"username=short", "oracle_username=scott", "password=x", "oracle_password=tiger", "database=OTHER",
        "oracle_database=dbhost:1521:ORCL", "mode=normal", "oracle_mode=SYSDBA", "unicode=false",
        "oracle_unicode=TRUE"},
       "scott",
       "tiger",
       "dbhost:1521:ORCL",
       "sysdba",
       "true",
       "TCP/IP Connect"},
      {"short names when the oracle_ form is empty or blank",
       {"oracle_username=", "USERNAME= scott ", "oracle_password=  ", "Password=tiger", "database=ORCL",
        "mode=SYSDBA", "unicode=True"},
       "scott",
       "tiger",
       "ORCL",
       "SYSDBA",
       "True",
       "OCI Connect"},
      {"first of a repeated name counts; bare words ignored",
       {"taskname", "oracle_username=first", "oracle_username=second", "oracle_database=a:b"},
       "first",
       "",
       "a:b",
       "",
       "False",
       "OCI Connect"},
      {"value keeps text after the first equals sign",
       {"oracle_password=a=b"},
       "",
       "a=b",
       "",
       "",
       "False",
       "OCI Connect"},
      {"host:port/service connects directly",
       {"oracle_database=dbhost:1521/ORCLPDB1"},
       "",
       "",
       "dbhost:1521/ORCLPDB1",
       "",
       "False",
       "TCP/IP Connect"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TOracleDBLogonOption o;
    // Server and Port get old values first, because a load must clear them: the full address now
    // stands in Database, and leftovers would contradict it.
    o.Server = "stale";
    o.Port = "1";
    o.LoadFromParams(c.params);
    EXPECT_EQ(o.Username, c.user);
    EXPECT_EQ(o.Password, c.password);
    EXPECT_EQ(o.Database, c.database);
    EXPECT_EQ(o.Mode, c.mode);
    EXPECT_EQ(o.UseUnicode, c.unicode);
    EXPECT_EQ(o.Protocol, c.protocol);
    EXPECT_EQ(o.Server, "");
    EXPECT_EQ(o.Port, "");
  }
}

// BatchParams folds Server, Port and Database into one oracle_database value. Loading it back
// therefore does not restore the three fields, but it must produce the same text when written
// again.
TEST(OracleLogonOption, BatchParamsReadBackByLoadFromParams) {
  TOracleDBLogonOption o;
  o.Username = "scott";
  o.Password = "tiger";
  o.Protocol = ProtocolTCP;
  o.Server = "db1";
  o.Port = "1521";
  o.Database = "ORCL";
  // The SID choice is what puts a colon before the database. With a service name the address would
  // read "db1:1521/ORCL" and the exact text below would not match.
  o.ConnectBy = ConnectBySid;
  o.Mode = "normal";
  o.UseUnicode = "true";
  const std::string text = o.BatchParams();
  EXPECT_EQ(text,
            " oracle_username=\"scott\" oracle_password=\"tiger\" oracle_database=\"db1:1521:ORCL\""
            " oracle_mode=\"normal\" oracle_unicode=\"true\"");

  // A database that already holds host:port:sid is passed on as it is.
  TStringList params;
  // The text begins with a blank, so the split yields an empty first item, which is dropped.
  // Cutting at blanks and removing the quotes works here because none of the values contains a
  // blank itself.
  for (auto& p : SplitString(text, ' ')) {
    if (!p.empty()) params.push_back(ReplaceAll(p, "\"", ""));
  }
  TOracleDBLogonOption back;
  back.LoadFromParams(params);
  EXPECT_EQ(back.BatchParams(), text);
  EXPECT_EQ(back.Database, "db1:1521:ORCL");
}

// The check stops at the first missing value in the order username, password, database, and
// CheckMessage then tells which one it was. The same object is filled step by step, so each call
// gets one field further. Server and Port are not demanded with the protocol left at its default.
TEST(OracleLogonOption, CheckLogonValuesAndDescription) {
  TOracleDBLogonOption o;
  EXPECT_FALSE(o.CheckLogonValues());
  EXPECT_EQ(o.CheckMessage(), "Please enter Username.");
  o.Username = "scott";
  EXPECT_FALSE(o.CheckLogonValues());
  EXPECT_EQ(o.CheckMessage(), "Please enter Password.");
  o.Password = "tiger";
  EXPECT_FALSE(o.CheckLogonValues());
  EXPECT_EQ(o.CheckMessage(), "Please enter Database.");
  o.Database = "ORCL";
  EXPECT_TRUE(o.CheckLogonValues());

  o.UseSSH = true;
  o.UseUnicode = "True";
  // UseSSH is written as a number, where true is -1. The description must stay free of the
  // password, which the search for "tiger" guards.
  EXPECT_EQ(o.Description(), "DBType: Oracle, UseSSH: -1, UseUnicode: True");
  EXPECT_EQ(o.Description().find("tiger"), std::string::npos);
}

TEST(OracleLogonOption, SessionSectionRoundTrip) {
  test::TTempDir dir;
  const std::string file = dir.File("load.xlf");
  TOracleDBLogonOption o;
  o.Username = "scott";
  o.Password = "tiger";
  o.SavePassword = false;  // a session file keeps the password anyway
  o.Protocol = ProtocolTCP;
  o.Server = "db1";
  o.Port = "1522";
  o.Database = "ORCL";
  o.Mode = "SYSDBA";
  o.UseUnicode = "True";
  o.UseSSH = true;
  o.SSHOptions().SSHHost = "gate";
  o.SSHOptions().SSHPort = 2222;
  o.SSHOptions().SSHUserName = "tunnel";
  o.SSHOptions().SSHPassword = "secret";
  o.SaveToIni(file, "TargetDB");

  TMyIniFile ini(file);
  // The list comparison is ordered, so a renamed, added or moved key fails here. The general
  // settings come first, then the SSH block, then the Oracle fields. ConnectBy is not among them.
  EXPECT_EQ(ini.ReadSection("TargetDB"),
            (TStringList{"SavePassword", "PasswordEncrypted", "Password", "UseUnicode", "UseSSH", "DBType",
                         "SSHHost", "SSHPort", "SSHUserName", "SSHSavePassword", "SSHPasswordEncrypted",
                         "SSHPassword", "Username", "Protocol", "Server", "Port", "Database", "Mode"}));
  EXPECT_EQ(ini.ReadString("TargetDB", "PasswordEncrypted", ""), "1");
  // Comparing with a second call of EncryptPassword requires that equal input gives equal output.
  // A cipher with a random part would need a check by deciphering instead.
  EXPECT_EQ(ini.ReadString("TargetDB", "Password", ""), EncryptPassword("tiger"));
  EXPECT_EQ(ini.ReadString("TargetDB", "SSHPassword", ""), EncryptPassword("secret"));
  EXPECT_EQ(ini.ReadString("TargetDB", "DBType", ""), "Oracle");
  EXPECT_EQ(test::ReadFileBytes(file).find("tiger"), std::string::npos);

  TOracleDBLogonOption back;
  back.LoadFromIni(file, "TargetDB");
  // The batch text covers user, password, address, mode and Unicode in one comparison. It carries
  // nothing of the tunnel, so UseSSH and the SSH options are compared separately below.
  EXPECT_EQ(back.BatchParams(), o.BatchParams());
  EXPECT_EQ(back.Password, "tiger");
  EXPECT_TRUE(back.UseSSH);
  EXPECT_TRUE(back.SSHOptions().Equals(o.SSHOptions()));

  // Defaults of a sparse section: Port 1521, SSHPort 22, a plain password when not marked enciphered.
  dir.Write("old.xlf", "[TargetDB]\nUsername=u\nPassword=plain\nUseSSH=1\nUseUnicode=0\n");
  TOracleDBLogonOption sparse;
  sparse.LoadFromIni(dir.File("old.xlf"), "TargetDB");
  EXPECT_EQ(sparse.Port, "1521");
  EXPECT_EQ(sparse.Password, "plain");
  // The stored 0 is read as a boolean and comes back as the word "False".
  EXPECT_EQ(sparse.UseUnicode, "False");
  EXPECT_EQ(sparse.SSHOptions().SSHPort, 22);

  // A damaged enciphered password fails the load with the cipher's message.
  dir.Write("bad.xlf", "[TargetDB]\nPasswordEncrypted=1\nPassword=XYZ\n");
  TOracleDBLogonOption bad;
  try {
    // The mark PasswordEncrypted=1 is what sends "XYZ" to the cipher. Without it the text would be
    // taken as a plain password, like "plain" in the section before.
    bad.LoadFromIni(dir.File("bad.xlf"), "TargetDB");
    ADD_FAILURE() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Error: not a Hex String");
  }
}

// A TCP/IP logon names a service or a SID; an entry or session written before the choice
// existed keeps SID. User "/" without a password logs on with external authentication.
TEST(OracleLogonOption, ServiceNameOrSidAndExternalAuthentication) {
  test::TTempDir dir;
  TKeyValueStore store;
  const std::string key = "Software\\Vornhale\\OracleList\\scott@db1";
  struct Case {
    const char* name;
    const char* connectBy;  // nullptr: an entry saved without the choice
    const char* server;
  } cases[] = {
      {"service name", ConnectByServiceName, "db1:1521/ORCLPDB1"},
      {"SID", ConnectBySid, "db1:1521:ORCLPDB1"},
      {"old entry", nullptr, "db1:1521:ORCLPDB1"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    TOracleDBLogonOption o;
    o.Username = "scott";
    o.Protocol = ProtocolTCP;
    o.Server = "db1";
    o.Port = "1521";
    o.Database = "ORCLPDB1";
    if (k.connectBy) o.ConnectBy = k.connectBy;
    o.SaveToStore(store, key);
    // The entry is saved in full and then loses ConnectBy, which leaves what an entry without the
    // choice holds. Loading it must give the SID form "db1:1521:ORCLPDB1", although a new option
    // object names a service by default.
    if (!k.connectBy) store.DeleteValue(key, "ConnectBy");
    TOracleDBLogonOption entry;
    entry.LoadFromStore(store, key);
    EXPECT_EQ(entry.ConnectString(), k.server);

    // The session file keeps its keys; a service name is written "/service".
    o.SaveToIni(dir.File("s.xlf"), "TargetDB");
    // In this case the object still has the default choice, so SaveToIni wrote "/ORCLPDB1".
    // Replacing that with the bare name gives the older form of the section, which must load as a
    // SID.
    if (!k.connectBy) TMyIniFile(dir.File("s.xlf")).WriteString("TargetDB", "Database", "ORCLPDB1");
    TOracleDBLogonOption session;
    session.LoadFromIni(dir.File("s.xlf"), "TargetDB");
    EXPECT_EQ(session.ConnectString(), k.connectBy ? o.ConnectString() : k.server);
    // ConnectBy must stay out of the session file, where the leading slash in Database alone
    // carries the choice.
    const TStringList keys = TMyIniFile(dir.File("s.xlf")).ReadSection("TargetDB");
    EXPECT_EQ(std::find(keys.begin(), keys.end(), "ConnectBy"), keys.end());
  }

  // The user "/" lifts the demand for a password. On the connection it becomes an empty user with
  // an empty password, and GetFromConnection turns that pair back into "/".
  TOracleDBLogonOption external;
  external.Username = "/";
  external.Database = "ORCL";
  EXPECT_TRUE(external.CheckLogonValues()) << external.CheckMessage();
  TUniConnection c;
  external.SetToConnection(c);
  EXPECT_EQ(c.Username(), "");
  EXPECT_EQ(c.Password(), "");
  TOracleDBLogonOption back;
  back.GetFromConnection(c);
  EXPECT_EQ(back.Username, "/");
  // Only the user name changes here, which shows that the exemption depends on "/" and not on the
  // password being empty.
  external.Username = "scott";
  EXPECT_FALSE(external.CheckLogonValues());
  EXPECT_EQ(external.CheckMessage(), "Please enter Password.");
}

TEST(OracleLogonOption, SavedConnectionsInTheStore) {
  test::TTempDir dir;  // the store lives in the temporary per-user folder
  const std::string name = "CORP\\scott@db1:1521:ORCL";
  TOracleDBLogonOption o;
  o.Username = "CORP\\scott";
  o.Password = "tiger";
  o.SavePassword = true;
  o.Protocol = ProtocolTCP;
  o.Server = "db1";
  o.Port = "1521";
  o.Database = "ORCL";
  o.Mode = "Normal";
  o.UseUnicode = "True";
  o.UseSSH = true;
  o.SSHOptions().SSHHost = "gate";
  o.SSHOptions().SSHUserName = "tunnel";
  o.SSHOptions().SSHPassword = "secret";
  o.SSHOptions().SSHSavePassword = false;
  o.SaveToRegistry(name);
  o.SetLastServer("", name);

  TKeyValueStore store;
  // A backslash separates key levels, so the one in the user name is written as "//" in the key.
  // Otherwise "CORP" would become a level of its own with "scott@..." below it. LastServer is a
  // value, not a key, and keeps the name unchanged.
  const std::string key = "Software\\Vornhale\\OracleList\\CORP//scott@db1:1521:ORCL";
  ASSERT_TRUE(store.KeyExists(key));
  EXPECT_EQ(store.ReadInteger(key, "Save Password"), 1);
  EXPECT_EQ(store.ReadString(key, "Password"), EncryptPassword("tiger"));
  EXPECT_EQ(store.ReadString(key, "SSHPassword"), "");  // not kept without SSHSavePassword
  // SSHPort was not set on the option object, so 22 is its default, written out with the rest.
  EXPECT_EQ(store.ReadInteger(key, "SSHPort"), 22);
  EXPECT_EQ(store.ReadString("Software\\Vornhale\\OracleList", "LastServer"), name);

  store.CreateKey("Software\\Vornhale\\OracleList\\LastTime");
  store.CreateKey("Software\\Vornhale\\OracleList\\old_$slash$_user@X");
  EXPECT_EQ(o.SavedConnectionNames(), (TStringList{name, "old\\user@X"}));
  EXPECT_EQ(o.LastServer(), name);

  TOracleDBLogonOption back;
  back.LoadFromRegistry(name);
  EXPECT_EQ(back.BatchParams(), o.BatchParams());
  EXPECT_TRUE(back.SavePassword);
  EXPECT_TRUE(back.UseSSH);
  EXPECT_EQ(back.SSHOptions().SSHHost, "gate");
  EXPECT_EQ(back.SSHOptions().SSHPassword, "");

  // Without SavePassword nothing of the password is kept; a connection saved
  // without a UseUnicode value reads "0".
  o.SavePassword = false;
  // This saves over the entry that already holds the enciphered password. Leaving the value
  // unwritten would not be enough, since the earlier one would survive; the save has to empty or
  // remove it.
  o.SaveToRegistry(name);
  TKeyValueStore again;
  EXPECT_EQ(again.ReadString(key, "Password"), "");
  again.DeleteValue(key, "UseUnicode");
  TOracleDBLogonOption reread;
  reread.LoadFromRegistry(name);
  EXPECT_EQ(reread.Password, "");
  EXPECT_EQ(reread.UseUnicode, "0");
}

TEST(DBLogon, FailuresCarryTheLogonWords) {
  test::TTempDir dir;
  // The classes must be registered before TDBLogon is built, because it finds its option class
  // through the kind name "Oracle".
  RegisterLogonClasses();
  TDBLogon logon("Oracle");
  EXPECT_EQ(logon.LogonOption().ClassName(), "TOracleDBLogonOption");

  // Nothing listens on port 1 of the loopback: the tunnel fails before any key or password is exchanged.
  dir.Write(
      "s.xlf",
      "[TargetDB]\nUsername=scott\nProtocol=TCP/IP Connect\nServer=127.0.0.1\nPort=1521\nDatabase=ORCL\n"
      "UseSSH=1\nSSHHost=127.0.0.1\nSSHPort=1\nSSHUserName=t\n");
  try {
    logon.LogonFromIni(dir.File("s.xlf"), "TargetDB");
    ADD_FAILURE() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message().rfind("Can not log on to database \"", 0), 0u) << e.Message();
    EXPECT_NE(e.Message().find(
                  "\" with the session file's logon. At SSH connect: Can not connect to the SSH server "
                  "127.0.0.1:1: "),
              std::string::npos)
        << e.Message();
  }
  // A failed logon must not leave the tunnel marked as connected.
  EXPECT_FALSE(logon.Tunnel().Connected());

  // A net service name can not go through a tunnel.
  dir.Write("oci.xlf",
            "[TargetDB]\nUsername=scott\nProtocol=OCI Connect\nDatabase=ORCL\nUseSSH=1\nSSHHost=h\n");
  try {
    // The expected message names the protocol and not a failure to reach the host "h", so the
    // refusal rests on the settings alone.
    logon.LogonFromIni(dir.File("oci.xlf"), "TargetDB");
    ADD_FAILURE() << "no error";
  } catch (const Exception& e) {
    EXPECT_NE(e.Message().find("At SSH connect: An SSH tunnel needs the protocol \"TCP/IP Connect\""),
              std::string::npos)
        << e.Message();
  }
}

TEST(DBLogon, LocalPortProbe) {
  // Hold 20 neighbouring free ports of the loopback.
  std::vector<TLocalListener> held;
  int start = 0;
  // The step equals the size of a block: 42170 to 42189 is tried first, then 42190 onwards. A
  // change of LocalPortTries needs the same change here. A start of 0 means that no block has been
  // found yet.
  for (int p = 42170; p < 44170 && start == 0; p += 20) {
    for (int i = 0; i < TSSHConnection::LocalPortTries; ++i) {
      try {
        // With a single try the call fails on a taken port and does not move on to the next one.
        // So held[i] always belongs to port p + i, which the later use of held[1] relies on.
        held.push_back(OpenLocalListener(p + i, 1));
      } catch (const Exception&) {
        break;
      }
    }
    if (held.size() == static_cast<size_t>(TSSHConnection::LocalPortTries)) {
      start = p;
    } else {
      // An incomplete block is given back before the next one is tried. Clearing the vector
      // without closing the descriptors first would leave those ports occupied.
      for (auto& l : held) ::close(l.Fd);
      held.clear();
    }
  }
  ASSERT_NE(start, 0) << "no 20 free neighbouring ports";

  try {
    OpenLocalListener(start, TSSHConnection::LocalPortTries);
    ADD_FAILURE() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Can not use SSH tunneling: bing listen port error.");
  }
  // With the first port still taken and the second free, the second is chosen.
  ::close(held[1].Fd);
  // The search runs upwards from start: the first port is still held, the second has just been
  // freed, so the result must be start + 1.
  TLocalListener chosen = OpenLocalListener(start, TSSHConnection::LocalPortTries);
  EXPECT_EQ(chosen.Port, start + 1);
  ::close(chosen.Fd);
  // The descriptor of this entry is already closed. It has to leave the list before the final
  // loop, because a second close could hit a number that has been given out again in the meantime.
  held.erase(held.begin() + 1);
  for (auto& l : held) ::close(l.Fd);
}

// Key lengths and fingerprints of the host-key prompt, against what OpenSSH's
// own ssh-keygen says about keys it generates.
TEST(DBLogon, ServerKeyFingerprintAndLength) {
  if (::system("command -v ssh-keygen >/dev/null 2>&1") != 0) GTEST_SKIP() << "ssh-keygen is not installed";
  test::TTempDir dir(false);
  struct Case {
    const char* name;
    const char* args;
    int bits;
  };
  // The bits column is both the length asked for and the one expected from the listing and from
  // SSHKeyBits. Ed25519 has a fixed size, so its arguments name no length and 256 is expected.
  const Case cases[] = {
      {"rsa", "-t rsa -b 2048", 2048},
      {"ecdsa", "-t ecdsa -b 384", 384},
      {"ed25519", "-t ed25519", 256},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string key = dir.File(c.name);
    // The passphrase is given on the command line and -q silences the output, so the key is made
    // without waiting for input.
    ASSERT_EQ(::system(("ssh-keygen -q -N '' " + std::string(c.args) + " -f '" + key + "'").c_str()), 0);
    // "<type> <base64 blob> <comment>"
    std::ifstream in(key + ".pub");
    std::string type, b64;
    in >> type >> b64;
    // A buffer as long as the base64 text is ample, since four characters decode to at most three
    // bytes.
    std::string blob(b64.size(), '\0');
    int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(blob.data()),
                            reinterpret_cast<const unsigned char*>(b64.data()), static_cast<int>(b64.size()));
    ASSERT_GT(n, 0);
    // EVP_DecodeBlock counts padding as decoded zero bytes, so they have to be cut off or the
    // fingerprint would cover bytes that are not in the key. For "QUI=" it returns 3, pad is 4 - 2
    // - 1 = 1, and two bytes remain.
    size_t pad = b64.size() - b64.find_last_not_of('=') - 1;
    blob.resize(static_cast<size_t>(n) - pad);

    std::string listed;
    if (FILE* p = ::popen(("ssh-keygen -lf '" + key + ".pub'").c_str(), "r")) {
      char buf[512];
      size_t got;
      while ((got = fread(buf, 1, sizeof(buf), p)) > 0) listed.append(buf, got);
      ::pclose(p);
    }
    // "<bits> SHA256:<fingerprint> <comment> (<TYPE>)"
    EXPECT_EQ(listed.substr(0, listed.find(' ')), std::to_string(c.bits)) << listed;
    EXPECT_EQ(SSHKeyBits(blob), c.bits);
    // The blanks on both sides force a match of the whole field, so SSHKeyFingerprint must return
    // the "SHA256:" prefix as well and no shortened value passes.
    EXPECT_NE(listed.find(" " + SSHKeyFingerprint(blob) + " "), std::string::npos) << listed;
  }
  // A blob that is not a key gives a length of 0 and no exception.
  EXPECT_EQ(SSHKeyBits("garbage"), 0);
}

}  // namespace
}  // namespace qm
