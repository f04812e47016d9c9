#include "Shell/MessageText.h"

#include <algorithm>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>

#include "proto/support/Json.h"

namespace VORN::BrackMoor::Proto {

namespace {

using google::protobuf::FieldDescriptor;
using google::protobuf::Message;

// The words of a schema name, lower-cased: split at underscores and where a lower-case letter
// or digit meets a capital ("ios_api_key": ios, api, key; "EncryptedAccessToken": encrypted,
// access, token).
std::vector<std::string> Words(std::string_view name) {
  std::vector<std::string> words;
  std::string word;
  char previous = '\0';
  for (const char c : name) {
    const bool upper = c >= 'A' && c <= 'Z';
    const bool lowerOrDigit = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (c == '_' || (upper && ((previous >= 'a' && previous <= 'z') || (previous >= '0' && previous <= '9')))) {
      if (!word.empty()) words.push_back(std::move(word));
      word.clear();
    }
    if (upper) {
      word += static_cast<char>(c - 'A' + 'a');
    } else if (lowerOrDigit) {
      word += c;
    }
    previous = c;
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

bool OneOf(const std::string& word, std::initializer_list<std::string_view> set) {
  return std::find(set.begin(), set.end(), word) != set.end();
}

bool IsCredentialWord(const std::string& word) {
  return OneOf(word, {"password", "passwords", "passwd", "passphrase", "secret", "secrets", "token", "tokens", "credential",
                      "credentials"});
}

bool EndsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// Whether a text or bytes field holds an account or service credential, judged by the names
// the schemas give: a name with a credential word (`password`, `access_token`); a key that is
// a session, API, access, private, secret, auth, signing, development or live key
// (`session_key`, `ios_api_key`, `dev_key`); the bare `key` of a service's configuration
// message (`AppsFlyerConfiguration.key`); and every text of a message that is itself a token
// or credential (`EncryptedAccessToken.payload`). Lookup keys (`cache_key`, `item_key`, map
// keys) are not credentials.
bool IsCredential(const FieldDescriptor* field) {
  if (field->cpp_type() != FieldDescriptor::CPPTYPE_STRING &&
      !(field->cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE && field->is_repeated())) {
    return false;  // repeated messages: a map of credentials masks its values
  }
  const std::vector<std::string> words = Words(field->name());
  if (std::any_of(words.begin(), words.end(), IsCredentialWord)) return true;
  if (!words.empty() && (words.back() == "key" || words.back() == "keys")) {
    if (words.size() >= 2) {
      return OneOf(words[words.size() - 2], {"session", "api", "access", "private", "secret", "auth", "signing", "dev", "live"});
    }
    const std::string& owner = field->containing_type()->name();
    return EndsWith(owner, "Configuration") || EndsWith(owner, "Settings");
  }
  if (field->cpp_type() != FieldDescriptor::CPPTYPE_STRING) return false;
  const std::vector<std::string> owner = Words(field->containing_type()->name());
  return !owner.empty() && IsCredentialWord(owner.back());
}

}  // namespace

std::string SpaceJson(std::string_view compact) {
  std::string out;
  out.reserve(compact.size() + compact.size() / 4);
  bool inString = false, escaped = false;
  for (std::size_t i = 0; i < compact.size(); ++i) {
    const char c = compact[i];
    if (inString) {
      out += c;
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        inString = false;
      }
      continue;
    }
    const char next = i + 1 < compact.size() ? compact[i + 1] : '\0';
    switch (c) {
      case '"': inString = true; out += c; break;
      case '{':
      case '[':
        out += c;
        out += ' ';
        if (next == (c == '{' ? '}' : ']')) {  // empty: "{ }"
          out += next;
          ++i;
        }
        break;
      case '}': out += " }"; break;
      case ']': out += " ]"; break;
      case ',': out += ", "; break;
      case ':': out += ": "; break;
      default: out += c; break;
    }
  }
  return out;
}

std::string ToString(const Message& message) {
  VORN::Proto::JsonWriteOptions options;
  options.masked = IsCredential;
  return SpaceJson(VORN::Proto::ToJson(message, options));
}

}  // namespace VORN::BrackMoor::Proto
