// The PostgreSQL client library, loaded when a store on PostgreSQL is first opened rather
// than when the program starts. libpq brings a TLS stack, Kerberos and LDAP with it: linked
// in, they cost every start their relocations and a few megabytes of memory, though most
// sessions keep their lists in files or in SQLite. The functions the store calls are defined
// here under libpq's own names and forward to the library; where it cannot be loaded, they
// act as libpq does on a connection that failed, and the error message says what is missing.

#include <dlfcn.h>
#include <libintl.h>
#include <libpq-fe.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "base/messages.hpp"

namespace {

struct Library {
  void* handle = nullptr;
  std::string why;  // why it could not be loaded
};

const Library& library() {
  static const Library loaded = [] {
    Library l;
    l.handle = ::dlopen("libpq.so.5", RTLD_NOW | RTLD_LOCAL);
    if (!l.handle) {
      const char* error = ::dlerror();
      l.why = _("the PostgreSQL client library could not be loaded (it comes with the package "
                "libpq5): ") +
              std::string(error ? error : "libpq.so.5 not found");
    } else if (void* symbol = ::dlsym(l.handle, "PQlibVersion")) {
      // libpq's own messages come from its catalogue "libpq5-MAJOR" in the locale's
      // character set, which stays C's (ASCII) here: asked for UTF-8, as the program's are,
      // they keep their letters.
      int (*version)() = nullptr;
      static_assert(sizeof version == sizeof symbol);
      std::memcpy(&version, &symbol, sizeof version);
      const std::string domain = "libpq5-" + std::to_string(version() / 10000);
      ::bind_textdomain_codeset(domain.c_str(), "UTF-8");
    }
    return l;
  }();
  return loaded;
}

// libpq's function `name` of type `Fn`, or null when the library or the function is missing.
template <class Fn>
Fn real(const char* name) {
  const Library& l = library();
  if (!l.handle) return nullptr;
  void* symbol = ::dlsym(l.handle, name);
  Fn fn = nullptr;
  static_assert(sizeof fn == sizeof symbol);
  std::memcpy(&fn, &symbol, sizeof fn);
  return fn;
}

char* why_not_loaded() { return const_cast<char*>(library().why.c_str()); }

}  // namespace

PQconninfoOption* PQconninfoParse(const char* conninfo, char** errmsg) {
  static const auto fn = real<decltype(&PQconninfoParse)>("PQconninfoParse");
  if (fn) return fn(conninfo, errmsg);
  // The caller gives the message back with PQfreemem, which without the library is free().
  if (errmsg) *errmsg = ::strdup(library().why.c_str());
  return nullptr;
}

void PQconninfoFree(PQconninfoOption* options) {
  static const auto fn = real<decltype(&PQconninfoFree)>("PQconninfoFree");
  if (fn) fn(options);
}

void PQfreemem(void* ptr) {
  static const auto fn = real<decltype(&PQfreemem)>("PQfreemem");
  if (fn) {
    fn(ptr);
  } else {
    std::free(ptr);
  }
}

PGconn* PQconnectdb(const char* conninfo) {
  static const auto fn = real<decltype(&PQconnectdb)>("PQconnectdb");
  return fn ? fn(conninfo) : nullptr;
}

PGconn* PQconnectdbParams(const char* const* keywords, const char* const* values,
                          int expand_dbname) {
  static const auto fn = real<decltype(&PQconnectdbParams)>("PQconnectdbParams");
  return fn ? fn(keywords, values, expand_dbname) : nullptr;
}

void PQfinish(PGconn* conn) {
  static const auto fn = real<decltype(&PQfinish)>("PQfinish");
  if (fn) fn(conn);
}

ConnStatusType PQstatus(const PGconn* conn) {
  static const auto fn = real<decltype(&PQstatus)>("PQstatus");
  return fn ? fn(conn) : CONNECTION_BAD;
}

PGTransactionStatusType PQtransactionStatus(const PGconn* conn) {
  static const auto fn = real<decltype(&PQtransactionStatus)>("PQtransactionStatus");
  return fn ? fn(conn) : PQTRANS_UNKNOWN;
}

int PQconnectionNeedsPassword(const PGconn* conn) {
  static const auto fn = real<decltype(&PQconnectionNeedsPassword)>("PQconnectionNeedsPassword");
  return fn ? fn(conn) : 0;
}

char* PQerrorMessage(const PGconn* conn) {
  static const auto fn = real<decltype(&PQerrorMessage)>("PQerrorMessage");
  return fn ? fn(conn) : why_not_loaded();
}

int PQconsumeInput(PGconn* conn) {
  static const auto fn = real<decltype(&PQconsumeInput)>("PQconsumeInput");
  return fn ? fn(conn) : 0;
}

PGnotify* PQnotifies(PGconn* conn) {
  static const auto fn = real<decltype(&PQnotifies)>("PQnotifies");
  return fn ? fn(conn) : nullptr;
}

PGresult* PQexec(PGconn* conn, const char* query) {
  static const auto fn = real<decltype(&PQexec)>("PQexec");
  return fn ? fn(conn, query) : nullptr;
}

PGresult* PQexecParams(PGconn* conn, const char* command, int n_params, const Oid* param_types,
                       const char* const* param_values, const int* param_lengths,
                       const int* param_formats, int result_format) {
  static const auto fn = real<decltype(&PQexecParams)>("PQexecParams");
  return fn ? fn(conn, command, n_params, param_types, param_values, param_lengths, param_formats,
                 result_format)
            : nullptr;
}

PGresult* PQgetResult(PGconn* conn) {
  static const auto fn = real<decltype(&PQgetResult)>("PQgetResult");
  return fn ? fn(conn) : nullptr;
}

void PQclear(PGresult* res) {
  static const auto fn = real<decltype(&PQclear)>("PQclear");
  if (fn) fn(res);
}

ExecStatusType PQresultStatus(const PGresult* res) {
  static const auto fn = real<decltype(&PQresultStatus)>("PQresultStatus");
  return fn ? fn(res) : PGRES_FATAL_ERROR;
}

char* PQresultErrorMessage(const PGresult* res) {
  static const auto fn = real<decltype(&PQresultErrorMessage)>("PQresultErrorMessage");
  return fn ? fn(res) : why_not_loaded();
}

char* PQresultErrorField(const PGresult* res, int fieldcode) {
  static const auto fn = real<decltype(&PQresultErrorField)>("PQresultErrorField");
  return fn ? fn(res, fieldcode) : nullptr;
}

char* PQcmdTuples(PGresult* res) {
  static const auto fn = real<decltype(&PQcmdTuples)>("PQcmdTuples");
  static char none[] = "";
  return fn ? fn(res) : none;
}

int PQntuples(const PGresult* res) {
  static const auto fn = real<decltype(&PQntuples)>("PQntuples");
  return fn ? fn(res) : 0;
}

char* PQgetvalue(const PGresult* res, int tup_num, int field_num) {
  static const auto fn = real<decltype(&PQgetvalue)>("PQgetvalue");
  return fn ? fn(res, tup_num, field_num) : nullptr;
}

int PQgetlength(const PGresult* res, int tup_num, int field_num) {
  static const auto fn = real<decltype(&PQgetlength)>("PQgetlength");
  return fn ? fn(res, tup_num, field_num) : 0;
}

int PQgetisnull(const PGresult* res, int tup_num, int field_num) {
  static const auto fn = real<decltype(&PQgetisnull)>("PQgetisnull");
  return fn ? fn(res, tup_num, field_num) : 1;
}

int PQgetCopyData(PGconn* conn, char** buffer, int async) {
  static const auto fn = real<decltype(&PQgetCopyData)>("PQgetCopyData");
  return fn ? fn(conn, buffer, async) : -2;
}

int PQputCopyData(PGconn* conn, const char* buffer, int nbytes) {
  static const auto fn = real<decltype(&PQputCopyData)>("PQputCopyData");
  return fn ? fn(conn, buffer, nbytes) : -1;
}

int PQputCopyEnd(PGconn* conn, const char* errormsg) {
  static const auto fn = real<decltype(&PQputCopyEnd)>("PQputCopyEnd");
  return fn ? fn(conn, errormsg) : -1;
}

int PQsendQuery(PGconn* conn, const char* query) {
  static const auto fn = real<decltype(&PQsendQuery)>("PQsendQuery");
  return fn ? fn(conn, query) : 0;
}

int PQsendQueryParams(PGconn* conn, const char* command, int n_params, const Oid* param_types,
                      const char* const* param_values, const int* param_lengths,
                      const int* param_formats, int result_format) {
  static const auto fn = real<decltype(&PQsendQueryParams)>("PQsendQueryParams");
  return fn ? fn(conn, command, n_params, param_types, param_values, param_lengths, param_formats,
                 result_format)
            : 0;
}

int PQisBusy(PGconn* conn) {
  static const auto fn = real<decltype(&PQisBusy)>("PQisBusy");
  return fn ? fn(conn) : 0;
}

int PQsocket(const PGconn* conn) {
  static const auto fn = real<decltype(&PQsocket)>("PQsocket");
  return fn ? fn(conn) : -1;
}

PQnoticeProcessor PQsetNoticeProcessor(PGconn* conn, PQnoticeProcessor proc, void* arg) {
  static const auto fn = real<decltype(&PQsetNoticeProcessor)>("PQsetNoticeProcessor");
  return fn ? fn(conn, proc, arg) : nullptr;
}
