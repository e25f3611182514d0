#include <libpq-fe.h>

#include <algorithm>

#include "SqlConnection.h"

namespace rastro {

namespace {

constexpr Oid kByteaType = 17;

// `?` placeholders become `$1`, `$2`, ...; the store's statements carry no literal `?`.
std::string Numbered(const std::string& sql) {
  std::string out;
  int next = 1;
  for (char c : sql) {
    if (c == '?') {
      out += '$' + std::to_string(next++);
    } else {
      out += c;
    }
  }
  return out;
}

struct ResultCloser {
  void operator()(PGresult* result) const { PQclear(result); }
};
using Result = std::unique_ptr<PGresult, ResultCloser>;

class PostgresConnection final : public SqlConnection {
 public:
  PostgresConnection(PGconn* connection, std::string where) : connection_(connection), where_(std::move(where)) {}
  ~PostgresConnection() override { PQfinish(connection_); }

  Dialect Kind() const override { return Dialect::kPostgres; }
  std::string Where() const override { return where_; }

  bool HasTable(const std::string& name) override {
    const SqlValue parameter = name;
    return Query(
               "SELECT count(*) FROM information_schema.tables WHERE table_schema = current_schema() AND table_name = "
               "?",
               {&parameter, 1})[0][0] != "0";
  }
  bool Empty() override {
    return Query("SELECT count(*) FROM information_schema.tables WHERE table_schema = current_schema()", {})[0][0] ==
           "0";
  }
  void BeginWrite() override { Script("BEGIN"); }

  void Script(const std::string& sql) override {
    const Result result(PQexec(connection_, sql.c_str()));
    Check(result.get());
  }

  std::vector<SqlRow> Query(const std::string& sql, std::span<const SqlValue> parameters) override {
    std::vector<std::string> texts(parameters.size());
    std::vector<const char*> values(parameters.size(), nullptr);
    std::vector<int> lengths(parameters.size(), 0);
    std::vector<int> formats(parameters.size(), 0);
    for (std::size_t i = 0; i < parameters.size(); ++i) {
      const SqlValue& value = parameters[i];
      if (const auto* integer = std::get_if<std::int64_t>(&value)) {
        texts[i] = ExactText(*integer);
      } else if (const auto* real = std::get_if<double>(&value)) {
        texts[i] = ExactText(*real);
      } else if (const auto* text = std::get_if<std::string>(&value)) {
        texts[i] = *text;
      } else if (const auto* blob = std::get_if<SqlBlob>(&value)) {
        texts[i] = blob->bytes;
        formats[i] = 1;
      } else {
        continue;  // NULL
      }
      values[i] = texts[i].data();
      lengths[i] = static_cast<int>(texts[i].size());
    }
    const Result result(PQexecParams(connection_, Numbered(sql).c_str(), static_cast<int>(parameters.size()), nullptr,
                                     values.data(), lengths.data(), formats.data(), 0));
    Check(result.get());
    std::vector<SqlRow> rows;
    const int columns = PQnfields(result.get());
    for (int r = 0; r < PQntuples(result.get()); ++r) {
      SqlRow row;
      for (int c = 0; c < columns; ++c) row.push_back(Column(result.get(), r, c));
      rows.push_back(std::move(row));
    }
    return rows;
  }

 private:
  void Check(PGresult* result) const {
    const ExecStatusType status = PQresultStatus(result);
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return;
    std::string message = result ? PQresultErrorMessage(result) : PQerrorMessage(connection_);
    while (!message.empty() && message.back() == '\n') message.pop_back();
    throw StoreError(message);
  }

  static std::optional<std::string> Column(PGresult* result, int row, int column) {
    if (PQgetisnull(result, row, column)) return std::nullopt;
    const char* text = PQgetvalue(result, row, column);
    if (PQftype(result, column) != kByteaType)
      return std::string(text, static_cast<std::size_t>(PQgetlength(result, row, column)));
    std::size_t size = 0;
    unsigned char* bytes = PQunescapeBytea(reinterpret_cast<const unsigned char*>(text), &size);
    if (!bytes) throw StoreError("out of memory reading a stored blob");
    std::string out(reinterpret_cast<const char*>(bytes), size);
    PQfreemem(bytes);
    return out;
  }

  PGconn* connection_;
  std::string where_;
};

void IgnoreNotice(void*, const char*) {}

}  // namespace

std::string RedactedUrl(const std::string& url) {
  std::string out = url;
  // postgresql://user:password@host/...: the password in the authority part.
  if (const std::size_t scheme = out.find("://"); scheme != std::string::npos) {
    const std::size_t start = scheme + 3;
    const std::size_t end = std::min(out.find_first_of("/?", start), out.size());
    const std::size_t at = out.rfind('@', end);
    if (at != std::string::npos && at >= start) {
      const std::size_t colon = out.find(':', start);
      if (colon != std::string::npos && colon < at) out.replace(colon + 1, at - colon - 1, "***");
    }
  }
  // ...?password=...: the password as a parameter.
  for (std::size_t at = out.find("password="); at != std::string::npos; at = out.find("password=", at + 1)) {
    if (at == 0 || (out[at - 1] != '?' && out[at - 1] != '&')) continue;
    const std::size_t value = at + 9;
    const std::size_t end = std::min(out.find('&', value), out.size());
    out.replace(value, end - value, "***");
  }
  return out;
}

std::unique_ptr<SqlConnection> OpenPostgres(const std::string& url) {
  // A lab server that does not answer must not hold up the end of a run for long; a timeout in
  // the URL still wins, being read after this one.
  const char* keys[] = {"connect_timeout", "dbname", nullptr};
  const char* values[] = {"5", url.c_str(), nullptr};
  PGconn* connection = PQconnectdbParams(keys, values, 1);
  if (!connection) throw StoreError("out of memory");
  if (PQstatus(connection) != CONNECTION_OK) {
    std::string message = PQerrorMessage(connection);
    PQfinish(connection);
    while (!message.empty() && message.back() == '\n') message.pop_back();
    throw StoreError(message);
  }
  PQsetNoticeProcessor(connection, IgnoreNotice, nullptr);
  return std::make_unique<PostgresConnection>(connection, RedactedUrl(url));
}

}  // namespace rastro
