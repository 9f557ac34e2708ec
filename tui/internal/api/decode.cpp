/*
 * Checks answers from the server and copies them into typed records, and prints JSON values as
 * text. Parse turns a body into a Value with a depth limit and numbers as doubles; an Into
 * overload then checks that Value against its record. Into builds on small readers that skip
 * absent or null members and report a wrong kind. Errors are returned as RawError, with an empty
 * one meaning success. ValueText is the way back from a Value to text and relies on formatNumber
 * for doubles.
 */
#include "api/decode.hpp"

#include <charconv>
#include <string_view>

namespace api {

namespace {

const char* kindName(const Value& v) {
  switch (v.type()) {
    case Value::value_t::string: return "string";
    case Value::value_t::boolean: return "bool";
    case Value::value_t::array: return "array";
    case Value::value_t::object: return "object";
    case Value::value_t::null: return "null";
    default: return "number";
  }
}

// Deeper answers are refused: decoding and printing them would exhaust the stack.
constexpr int kMaxDepth = 512;

// Not derived from Value::exception, so Parse needs a separate handler to give it its own wording.
struct TooDeep {};

// A number under "email" reads "json: cannot unmarshal number into field LoginResponse.email of
// type string".
RawError mismatch(const Value& v, const char* record, const char* key, const char* want) {
  return std::string("json: cannot unmarshal ") + kindName(v) + " into field " + record + "." + key +
         " of type " + want;
}

// A record must come as an object; null decodes to an empty record.
RawError expectObject(const Value& v, const char* record) {
  if (v.is_object() || v.is_null()) return std::nullopt;
  return std::string("json: cannot unmarshal ") + kindName(v) + " into value of type " + record;
}

// An absent key, a null and a null record all leave the field as it was, without an error. Whether
// a field is required is decided in Into.
RawError text(const Value& obj, const char* record, const char* key, std::string& field) {
  if (!obj.is_object()) return std::nullopt;
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) return mismatch(*it, record, key, "string");
  field = it->get<std::string>();
  return std::nullopt;
}

// A text that is drawn: cleaned as it is read.
RawError text(const Value& obj, const char* record, const char* key, text::Line& field) {
  std::string raw;
  if (auto err = text(obj, record, key, raw)) return err;
  // Reached only without an error; an absent member arrives as "" and overwrites the field with a
  // cleaned empty line.
  field = text::CleanLine(raw);
  return std::nullopt;
}

RawError flag(const Value& obj, const char* record, const char* key, bool& field) {
  if (!obj.is_object()) return std::nullopt;
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return std::nullopt;
  if (!it->is_boolean()) return mismatch(*it, record, key, "bool");
  field = it->get<bool>();
  return std::nullopt;
}

// The list is built before the call, so all fields are read, in order, even when an early one
// fails; the earliest error wins.
RawError first(std::initializer_list<RawError> errs) {
  for (const auto& e : errs)
    if (e) return e;
  return std::nullopt;
}

std::string formatNumber(double d) {
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
  std::string sci(buf, res.ptr);  // shortest digits that read back to d, e.g. "-1.25e+06"
  const size_t e = sci.find('e');
  // Infinity and NaN have no exponent and are returned as they are.
  if (e == std::string::npos) return sci;
  const int exp = std::stoi(sci.substr(e + 1));
  // Plain notation covers exponents -4 to 20: 0.0001 is written out, while 1e21 stays scientific.
  if (exp < -4 || exp >= 21) return sci;
  std::string mant = sci.substr(0, e);
  const bool neg = !mant.empty() && mant[0] == '-';
  std::string digits;
  for (char c : mant)
    if (c >= '0' && c <= '9') digits += c;
  // The three cases by example: 0.00125 has digits "125" and point -2, giving "0." + "00" + "125".
  // 12.5 has point 2 and splits into "12" and ".5". 1250000 has point 7 and gets four zeros
  // appended.
  const int point = exp + 1;  // digits before the decimal point
  std::string out;
  if (point <= 0) {
    out = "0." + std::string(static_cast<size_t>(-point), '0') + digits;
  } else if (static_cast<size_t>(point) >= digits.size()) {
    out = digits + std::string(static_cast<size_t>(point) - digits.size(), '0');
  } else {
    out = digits.substr(0, static_cast<size_t>(point)) + "." + digits.substr(static_cast<size_t>(point));
  }
  return neg ? "-" + out : out;
}

}  // namespace

// Recurses into lists and objects: [1, true] prints as "[1 true]" and {"a": null} as
// "map[a:<nil>]". Parse's depth limit bounds the recursion for parsed answers.
std::string ValueText(const Value& v) {
  switch (v.type()) {
    case Value::value_t::null: return "<nil>";
    case Value::value_t::string: return v.get<std::string>();
    case Value::value_t::boolean: return v.get<bool>() ? "true" : "false";
    // Parse leaves no integers behind, so the two integer cases serve values built in other ways.
    case Value::value_t::number_integer: return std::to_string(v.get<std::int64_t>());
    case Value::value_t::number_unsigned: return std::to_string(v.get<std::uint64_t>());
    case Value::value_t::number_float: return formatNumber(v.get<double>());
    case Value::value_t::array: {
      std::string out = "[";
      for (size_t i = 0; i < v.size(); ++i) out += (i ? " " : "") + ValueText(v[i]);
      return out + "]";
    }
    case Value::value_t::object: {
      // Object keys are held in ascending byte order already.
      std::string out = "map[";
      bool firstEntry = true;
      for (auto it = v.begin(); it != v.end(); ++it) {
        out += (firstEntry ? "" : " ") + it.key() + ":" + ValueText(it.value());
        firstEntry = false;
      }
      return out + "]";
    }
    default: return "";
  }
}

namespace decode {

RawError Parse(const std::string& body, Value& out) {
  if (body.find_first_not_of(" \t\r\n") == std::string::npos) return "unexpected end of JSON input";
  // Runs during parsing, so too deep an answer is stopped before the whole tree exists. The
  // outermost container has depth 0: 512 levels pass, the 513th throws.
  auto eachValue = [](int depth, Value::parse_event_t event, Value& parsed) {
    if ((event == Value::parse_event_t::object_start || event == Value::parse_event_t::array_start) &&
        depth >= kMaxDepth) {
      throw TooDeep{};
    }
    // Covers unsigned numbers as well. Readers then meet one number type, at the price of
    // exactness above 2^53: 9007199254740993 becomes 9007199254740992.
    if (event == Value::parse_event_t::value && parsed.is_number_integer()) parsed = parsed.get<double>();
    return true;
  };
  try {
    out = Value::parse(body, eachValue);
  } catch (const TooDeep&) {
    out = Value();
    return "invalid JSON: nested deeper than " + std::to_string(kMaxDepth) + " levels";
  } catch (const Value::exception& e) {
    std::string_view what = e.what();
    // Drops the library's tag, as in "[json.exception.parse_error.101] parse error at ...", and
    // keeps the words after it.
    if (auto close = what.find("] "); close != std::string_view::npos) what.remove_prefix(close + 2);
    return "invalid JSON: " + std::string(what);
  }
  return std::nullopt;
}

RawError Into(const Value& v, LoginResponse& out) {
  constexpr const char* r = "LoginResponse";
  // Lets a null answer through, which the token check at the end then refuses.
  if (auto err = expectObject(v, r)) return err;
  if (auto err = first({text(v, r, "access_token", out.AccessToken), text(v, r, "token_type", out.TokenType),
                        text(v, r, "user_id", out.UserID), text(v, r, "email", out.Email),
                        text(v, r, "name", out.Name), text(v, r, "tenant_subdomain", out.TenantSubdomain)})) {
    return err;
  }
  // Taken as a login, it would replace the saved session with an empty one.
  if (out.AccessToken.empty()) return std::string("the login answer carries no access token");
  return std::nullopt;
}

RawError Into(const Value& v, OAuthStatusResponse& out) {
  constexpr const char* r = "OAuthStatusResponse";
  if (auto err = expectObject(v, r)) return err;
  // A flag left untouched looks the same as a false one, so the key's presence has to be tested
  // separately below.
  if (auto err = first({flag(v, r, "connected", out.Connected), text(v, r, "provider", out.Provider)})) return err;
  // Taken as "not connected", it would turn a connected provider's row.
  if (!v.is_object() || !v.contains("connected") || v["connected"].is_null())
    return std::string("the status answer carries no connected flag");
  return std::nullopt;
}

RawError Into(const Value& v, AuthorizeAnswer& out) {
  constexpr const char* r = "AuthorizeAnswer";
  if (auto err = expectObject(v, r)) return err;
  // Both members are optional here; the caller chooses between them.
  return first({text(v, r, "authorize_url", out.AuthorizeURL), text(v, r, "url", out.URL)});
}

RawError Into(const Value& v, GraphQLResponse& out) {
  constexpr const char* r = "GraphQLResponse";
  if (auto err = expectObject(v, r)) return err;
  // A null answer counts as success and leaves the record as it was.
  if (!v.is_object()) return std::nullopt;
  if (auto it = v.find("data"); it != v.end() && !it->is_null()) {
    if (!it->is_object()) return mismatch(*it, r, "data", "map");
    // Stored uncleaned, so text taken from Data must be cleaned before it is drawn.
    out.Data = *it;
  }
  if (auto it = v.find("errors"); it != v.end() && !it->is_null()) {
    if (!it->is_array()) return mismatch(*it, r, "errors", "list of maps");
    for (const auto& e : *it)
      if (!e.is_object() && !e.is_null()) return mismatch(e, r, "errors", "map");
    // Assigned only after each element proved to be an object or null, the two kinds the error
    // printing expects.
    out.Errors = *it;
  }
  return std::nullopt;
}

}  // namespace decode
}  // namespace api
