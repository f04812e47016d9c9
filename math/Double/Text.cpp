// Number text: exact decimal expansion of doubles for formatting and correctly rounded reading
// of decimal and hexadecimal numerals, both on a small unsigned big integer of our own.

#include <bit>
#include <cstdint>
#include <cstring>

#include "math/Double/Bits.h"
#include "math/Double/DoubleText.h"

namespace VORN::Engine::Common::DoubleMath {

using namespace Detail;

namespace {

using U128 = unsigned __int128;

// ---- Big integers ----

// An unsigned integer in little-endian 64-bit limbs, enough for 2^4600 (the exact value of a
// double's decimal expansion needs at most 2^2550; reading a numeral at most about 2^2800).
struct BigInt {
  static constexpr int kCapacity = 72;
  int size = 0;  // limbs in use; limb[size - 1] != 0
  uint64_t limb[kCapacity];

  explicit BigInt(uint64_t value = 0) {
    limb[0] = value;
    size = value != 0 ? 1 : 0;
  }
  bool IsZero() const { return size == 0; }

  void MulSmall(uint64_t k) {
    uint64_t carry = 0;
    for (int i = 0; i < size; ++i) {
      const U128 t = static_cast<U128>(limb[i]) * k + carry;
      limb[i] = static_cast<uint64_t>(t);
      carry = static_cast<uint64_t>(t >> 64);
    }
    if (carry != 0 && size < kCapacity) limb[size++] = carry;
    Trim();
  }
  void AddSmall(uint64_t k) {
    for (int i = 0; k != 0; ++i) {
      if (i == size) {
        if (size == kCapacity) return;
        limb[size++] = 0;
      }
      const U128 t = static_cast<U128>(limb[i]) + k;
      limb[i] = static_cast<uint64_t>(t);
      k = static_cast<uint64_t>(t >> 64);
    }
  }
  // Divides by k > 0; returns the remainder.
  uint64_t DivSmall(uint64_t k) {
    U128 remainder = 0;
    for (int i = size - 1; i >= 0; --i) {
      const U128 current = (remainder << 64) | limb[i];
      limb[i] = static_cast<uint64_t>(current / k);
      remainder = current % k;
    }
    Trim();
    return static_cast<uint64_t>(remainder);
  }
  void ShiftLeft(int64_t bits) {
    if (IsZero() || bits <= 0) return;
    const int limbs = static_cast<int>(bits / 64);
    const int shift = static_cast<int>(bits % 64);
    const int newSize = size + limbs + 1;
    if (newSize > kCapacity) return;  // beyond every use (the callers bound their sizes)
    for (int i = newSize - 1; i >= 0; --i) {
      const int source = i - limbs;
      const uint64_t high = source >= 0 && source < size ? limb[source] : 0;
      const uint64_t low = source - 1 >= 0 && source - 1 < size ? limb[source - 1] : 0;
      limb[i] = shift == 0 ? high : (high << shift) | (low >> (64 - shift));
    }
    size = newSize;
    Trim();
  }
  int64_t BitLength() const { return size == 0 ? 0 : static_cast<int64_t>(size) * 64 - std::countl_zero(limb[size - 1]); }
  bool Bit(int64_t index) const {
    const int64_t i = index / 64;
    return i < size && ((limb[i] >> (index % 64)) & 1) != 0;
  }
  void Trim() {
    while (size > 0 && limb[size - 1] == 0) --size;
  }
};

int Compare(const BigInt& a, const BigInt& b) {
  if (a.size != b.size) return a.size < b.size ? -1 : 1;
  for (int i = a.size - 1; i >= 0; --i) {
    if (a.limb[i] != b.limb[i]) return a.limb[i] < b.limb[i] ? -1 : 1;
  }
  return 0;
}

void Subtract(BigInt& a, const BigInt& b) {  // a >= b
  uint64_t borrow = 0;
  for (int i = 0; i < a.size; ++i) {
    const uint64_t subtrahend = i < b.size ? b.limb[i] : 0;
    const U128 t = static_cast<U128>(a.limb[i]) - subtrahend - borrow;
    a.limb[i] = static_cast<uint64_t>(t);
    borrow = static_cast<uint64_t>(t >> 64) != 0 ? 1 : 0;
  }
  a.Trim();
}

void MulPowerOfFive(BigInt& a, int64_t k) {
  constexpr uint64_t kFive27 = 7450580596923828125ULL;  // 5^27, the largest power in 64 bits
  for (; k >= 27; k -= 27) a.MulSmall(kFive27);
  uint64_t rest = 1;
  for (; k > 0; --k) rest *= 5;
  a.MulSmall(rest);
}

// value / 2^shift rounded to double with the given sign: the top 128 bits and a sticky bit.
double RoundBig(bool negative, const BigInt& value, int64_t exponent, bool sticky) {
  const int64_t length = value.BitLength();
  if (length <= 128) {
    U128 v = 0;
    for (int i = value.size - 1; i >= 0; --i) v = (v << 64) | value.limb[i];
    return RoundInteger(negative, v, exponent, sticky);
  }
  const int64_t drop = length - 128;
  U128 top = 0;
  for (int64_t bit = length - 1; bit >= drop; --bit) top = (top << 1) | (value.Bit(bit) ? 1 : 0);
  bool rest = sticky;
  for (int64_t bit = 0; bit < drop && !rest; ++bit) rest = value.Bit(bit);
  return RoundInteger(negative, top, exponent + drop, rest);
}

// ---- Output ----

class Sink {
 public:
  Sink(char* buffer, std::size_t size) : buffer_(buffer), size_(size) {}
  void Put(char c) {
    if (length_ + 1 < size_) buffer_[length_] = c;
    ++length_;
  }
  void Put(const char* text, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) Put(text[i]);
  }
  void Repeat(char c, int count) {
    for (int i = 0; i < count; ++i) Put(c);
  }
  int Finish() {
    if (size_ > 0) buffer_[length_ < size_ ? length_ : size_ - 1] = '\0';
    return static_cast<int>(length_);
  }

 private:
  char* buffer_;
  std::size_t size_;
  std::size_t length_ = 0;
};

// One conversion of a format text: its flags, width, precision and conversion letter.
struct Layout {
  bool left = false, plus = false, space = false, alternate = false, zero = false;
  int width = 0;
  int precision = -1;  // -1: none given
  char conversion = 0;
};

// The field: prefix (sign, "0x"), then zeros when the zero flag applies, then the body, padded
// with spaces to the width on the left or (flag -) on the right.
void Emit(Sink& sink, const Layout& layout, const char* prefix, std::size_t prefixLength, const char* body,
          std::size_t bodyLength, bool zeroPadding) {
  const int length = static_cast<int>(prefixLength + bodyLength);
  const int pad = layout.width > length ? layout.width - length : 0;
  const bool zeros = zeroPadding && layout.zero && !layout.left;
  if (!layout.left && !zeros) sink.Repeat(' ', pad);
  sink.Put(prefix, prefixLength);
  if (zeros) sink.Repeat('0', pad);
  sink.Put(body, bodyLength);
  if (layout.left) sink.Repeat(' ', pad);
}

// ---- Integers ----

void FormatInteger(Sink& sink, const Layout& layout, uint64_t magnitude, bool negative) {
  const char conversion = layout.conversion;
  const unsigned base = conversion == 'o' ? 8 : (conversion == 'x' || conversion == 'X') ? 16 : 10;
  const char* digitSet = conversion == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
  char reversed[32];
  int count = 0;
  for (uint64_t v = magnitude; v != 0; v /= base) reversed[count++] = digitSet[v % base];
  int precision = layout.precision < 0 ? 1 : layout.precision;
  if (conversion == 'o' && layout.alternate && count >= precision) precision = count + 1;  // a leading 0
  char body[160];
  int length = 0;
  for (int i = count; i < precision && length < 128; ++i) body[length++] = '0';
  while (count > 0) body[length++] = reversed[--count];
  char prefix[3];
  int prefixLength = 0;
  const bool isSigned = conversion == 'd' || conversion == 'i';
  if (isSigned && negative) {
    prefix[prefixLength++] = '-';
  } else if (isSigned && layout.plus) {
    prefix[prefixLength++] = '+';
  } else if (isSigned && layout.space) {
    prefix[prefixLength++] = ' ';
  }
  if (base == 16 && layout.alternate && magnitude != 0) {
    prefix[prefixLength++] = '0';
    prefix[prefixLength++] = conversion;
  }
  Emit(sink, layout, prefix, static_cast<std::size_t>(prefixLength), body, static_cast<std::size_t>(length), layout.precision < 0);
}

// ---- Decimal expansion ----

// A decimal value d[0] . d[1] d[2] ... * 10^point (count digits, d[0] != 0 unless zero).
struct Decimal {
  static constexpr int kCapacity = 800;  // a double's exact expansion has at most 767 digits
  char digit[kCapacity];
  int count = 0;
  int point = 0;
};

// The exact decimal expansion of a finite positive double.
void ExactDecimal(double value, Decimal& out) {
  uint64_t mantissa;
  int exponent;
  Decompose(value, mantissa, exponent);
  const int zeros = std::countr_zero(mantissa);
  mantissa >>= zeros;
  exponent += zeros;
  // value = N * 10^e10 with N = mantissa * 2^exponent (exponent >= 0) or mantissa * 5^-exponent.
  BigInt n(mantissa);
  int e10 = 0;
  if (exponent >= 0) {
    n.ShiftLeft(exponent);
  } else {
    MulPowerOfFive(n, -exponent);
    e10 = exponent;
  }
  // Digits in chunks of 19, least significant chunk first.
  constexpr uint64_t kChunk = 10000000000000000000ULL;  // 10^19
  uint64_t chunks[48];
  int chunkCount = 0;
  while (!n.IsZero()) chunks[chunkCount++] = n.DivSmall(kChunk);
  int count = 0;
  for (int c = chunkCount - 1; c >= 0; --c) {
    char text[19];
    uint64_t v = chunks[c];
    for (int i = 18; i >= 0; --i, v /= 10) text[i] = static_cast<char>('0' + v % 10);
    int start = 0;
    if (c == chunkCount - 1) {
      while (start < 18 && text[start] == '0') ++start;
    }
    for (int i = start; i < 19; ++i) out.digit[count++] = text[i];
  }
  // The first digit's weight, then the trailing zeros go (they carry no information).
  out.point = count - 1 + e10;
  while (count > 1 && out.digit[count - 1] == '0') --count;
  out.count = count;
}

// Rounds d to `keep` significant digits (keep >= 0), ties to even. With keep 0 the value
// becomes 0 (point unchanged, count 0) or 10^(point + 1).
void RoundDecimal(Decimal& d, int keep) {
  if (keep >= d.count) return;
  bool up = false;
  const char first = d.digit[keep];
  if (first > '5') {
    up = true;
  } else if (first == '5') {
    bool rest = false;
    for (int i = keep + 1; i < d.count && !rest; ++i) rest = d.digit[i] != '0';
    const bool odd = keep > 0 && ((d.digit[keep - 1] - '0') & 1) != 0;
    up = rest || odd;
  }
  d.count = keep;
  if (!up) return;
  int i = keep - 1;
  while (i >= 0 && d.digit[i] == '9') d.digit[i--] = '0';
  if (i >= 0) {
    ++d.digit[i];
    return;
  }
  // Every kept digit was 9 (or none was kept): the value is 10^(point + 1).
  d.digit[0] = '1';
  for (int j = 1; j < keep; ++j) d.digit[j] = '0';
  d.count = keep > 0 ? keep : 1;
  ++d.point;
}

// The digit at position i (0 is the leading one), zero beyond the expansion.
char DigitAt(const Decimal& d, int i) { return i >= 0 && i < d.count ? d.digit[i] : '0'; }

// Appends the fixed notation of d with `decimals` digits after the point (d already rounded).
int FixedBody(const Decimal& d, int decimals, bool alternate, char* body) {
  int length = 0;
  if (d.point < 0) {
    body[length++] = '0';
  } else {
    for (int i = 0; i <= d.point; ++i) body[length++] = DigitAt(d, i);
  }
  if (decimals > 0 || alternate) body[length++] = '.';
  for (int k = 1; k <= decimals; ++k) body[length++] = DigitAt(d, d.point + k);
  return length;
}

// An exponent's sign and its decimal digits, at least minDigits of them; returns the length.
int ExponentDigits(int exponent, int minDigits, char* out) {
  int length = 0;
  out[length++] = exponent < 0 ? '-' : '+';
  unsigned magnitude = exponent < 0 ? 0u - static_cast<unsigned>(exponent) : static_cast<unsigned>(exponent);
  char reversed[12];
  int count = 0;
  do {
    reversed[count++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  while (count < minDigits) reversed[count++] = '0';
  while (count > 0) out[length++] = reversed[--count];
  return length;
}

int ExponentBody(const Decimal& d, int decimals, bool alternate, char e, char* body) {
  int length = 0;
  body[length++] = DigitAt(d, 0);
  if (decimals > 0 || alternate) body[length++] = '.';
  for (int k = 1; k <= decimals; ++k) body[length++] = DigitAt(d, k);
  body[length++] = e;
  return length + ExponentDigits(d.point, 2, body + length);
}

// %e %f %g of a finite value (magnitude; the sign is the caller's).
int DecimalBody(double magnitude, const Layout& layout, char* body) {
  const char c = layout.conversion;
  const bool upper = c == 'E' || c == 'G';
  int precision = layout.precision < 0 ? 6 : layout.precision;
  Decimal d;
  if (magnitude == 0) {
    d.count = 0;
    d.point = 0;
  } else {
    ExactDecimal(magnitude, d);
  }
  if (c == 'f' || c == 'F') {
    if (magnitude != 0) {
      const int keep = d.point + 1 + precision;
      if (keep < 0) {
        d.count = 0;
        d.point = -precision - 1;
      } else {
        RoundDecimal(d, keep);
      }
    }
    return FixedBody(d, precision, layout.alternate, body);
  }
  if (c == 'e' || c == 'E') {
    if (magnitude != 0) RoundDecimal(d, precision + 1);
    return ExponentBody(d, precision, layout.alternate, upper ? 'E' : 'e', body);
  }
  // %g: the exponent X of the %e form with P significant digits decides the style.
  const int p = precision == 0 ? 1 : precision;
  if (magnitude != 0) RoundDecimal(d, p);
  const int x = d.point;
  int length;
  int decimals;
  bool fixed = p > x && x >= -4;
  if (fixed) {
    decimals = p - 1 - x;
    length = FixedBody(d, decimals, layout.alternate, body);
  } else {
    decimals = p - 1;
    length = ExponentBody(d, decimals, layout.alternate, upper ? 'E' : 'e', body);
  }
  if (!layout.alternate) {
    // Trailing zeros of the fraction go, and the point with them.
    int end = length;
    int exponentStart = length;
    if (!fixed) {
      exponentStart = 0;
      while (body[exponentStart] != 'e' && body[exponentStart] != 'E') ++exponentStart;
      end = exponentStart;
    }
    const char* point = static_cast<const char*>(std::memchr(body, '.', static_cast<std::size_t>(end)));
    if (point != nullptr) {
      int cut = end;
      while (cut > 0 && body[cut - 1] == '0') --cut;
      if (body[cut - 1] == '.') --cut;
      const int removed = end - cut;
      std::memmove(body + cut, body + end, static_cast<std::size_t>(length - end));
      length -= removed;
    }
  }
  return length;
}

// %a of a finite value (magnitude), prefix "0x" written by the caller.
int HexBody(double magnitude, const Layout& layout, char* body) {
  const bool upper = layout.conversion == 'A';
  const char* digitSet = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  const uint64_t bits = ToBits(magnitude);
  uint64_t fraction = bits & kMantissaMask;
  int leading;
  int exponent;
  if (magnitude == 0) {
    leading = 0;
    exponent = 0;
  } else if ((bits & kExponentMask) == 0) {
    leading = 0;
    exponent = -1022;
  } else {
    leading = 1;
    exponent = static_cast<int>(bits >> 52) - 1023;
  }
  int digits = 13;
  if (layout.precision >= 0 && layout.precision < 13) {
    // Round the 52 fraction bits to 4 * precision, ties to even (the leading digit included).
    const int dropped = 52 - 4 * layout.precision;
    const uint64_t kept = (static_cast<uint64_t>(leading) << (52 - dropped)) | (fraction >> dropped);
    const uint64_t rest = fraction & ((1ULL << dropped) - 1);
    const uint64_t half = 1ULL << (dropped - 1);
    const uint64_t rounded = kept + ((rest > half || (rest == half && (kept & 1) != 0)) ? 1 : 0);
    leading = static_cast<int>(rounded >> (52 - dropped));
    fraction = (rounded & ((1ULL << (52 - dropped)) - 1)) << dropped;
    digits = layout.precision;
  } else if (layout.precision < 0) {
    while (digits > 0 && ((fraction >> (4 * (13 - digits))) & 0xF) == 0) --digits;
  }
  int length = 0;
  body[length++] = digitSet[leading];
  const int shown = layout.precision >= 13 ? layout.precision : digits;
  if (shown > 0 || layout.alternate) body[length++] = '.';
  for (int i = 0; i < shown; ++i) {
    body[length++] = i < 13 ? digitSet[(fraction >> (48 - 4 * i)) & 0xF] : '0';
  }
  body[length++] = upper ? 'P' : 'p';
  return length + ExponentDigits(exponent, 1, body + length);
}

void FormatFloat(Sink& sink, const Layout& layout, double value) {
  const char c = layout.conversion;
  const bool upper = c == 'A' || c == 'E' || c == 'F' || c == 'G';
  char prefix[4];
  int prefixLength = 0;
  const bool nan = IsNaN(value);
  if (!nan && SignBit(value)) {
    prefix[prefixLength++] = '-';
  } else if (layout.plus) {
    prefix[prefixLength++] = '+';
  } else if (layout.space) {
    prefix[prefixLength++] = ' ';
  }
  if (nan || IsInf(value)) {
    const char* text = nan ? (upper ? "NAN" : "nan") : (upper ? "INF" : "inf");
    Emit(sink, layout, prefix, static_cast<std::size_t>(prefixLength), text, 3, false);
    return;
  }
  // Large enough for the longest body: %.1000f of the largest double.
  char body[1400];
  int length;
  const double magnitude = Abs(value);
  if (c == 'a' || c == 'A') {
    prefix[prefixLength++] = '0';
    prefix[prefixLength++] = upper ? 'X' : 'x';
    length = HexBody(magnitude, layout, body);
  } else {
    Layout bounded = layout;
    if (bounded.precision > 1000) bounded.precision = 1000;
    length = DecimalBody(magnitude, bounded, body);
  }
  Emit(sink, layout, prefix, static_cast<std::size_t>(prefixLength), body, static_cast<std::size_t>(length), true);
}

void FormatPointer(Sink& sink, const Layout& layout, const void* pointer) {
  if (pointer == nullptr) {
    Emit(sink, layout, "", 0, "(nil)", 5, false);
    return;
  }
  Layout hex = layout;
  hex.conversion = 'x';
  hex.alternate = true;
  hex.precision = -1;
  FormatInteger(sink, hex, static_cast<uint64_t>(reinterpret_cast<uintptr_t>(pointer)), false);
}

void FormatString(Sink& sink, const Layout& layout, const char* text) {
  if (text == nullptr) text = "(null)";
  std::size_t length = 0;
  const std::size_t limit = layout.precision < 0 ? SIZE_MAX : static_cast<std::size_t>(layout.precision);
  while (length < limit && text[length] != '\0') ++length;
  Emit(sink, layout, "", 0, text, length, false);
}

// ---- Reading numerals ----

bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
bool StartsWithWord(const char* p, const char* word) {
  for (; *word != '\0'; ++p, ++word) {
    if (Lower(*p) != *word) return false;
  }
  return true;
}

// An optional exponent: the letter, a sign and at least one digit, else nothing is consumed.
// The value saturates far beyond every double.
const char* ReadExponent(const char* p, char letter, int64_t& exponent) {
  exponent = 0;
  if (Lower(*p) != letter) return p;
  const char* q = p + 1;
  bool negative = false;
  if (*q == '+' || *q == '-') negative = *q++ == '-';
  if (!IsDigit(*q)) return p;
  for (; IsDigit(*q); ++q) {
    if (exponent < 100000000) exponent = exponent * 10 + (*q - '0');
  }
  if (negative) exponent = -exponent;
  return q;
}

double ReadHex(const char* p, bool negative, const char** end) {
  // Up to 16 significant hex digits (64 bits) are kept; nonzero digits beyond set the sticky bit.
  uint64_t mantissa = 0;
  int kept = 0;
  int64_t exponent = 0;
  bool sticky = false;
  auto digit = [&](int v) {
    if (kept < 16) {
      if (mantissa != 0 || v != 0) ++kept;
      mantissa = (mantissa << 4) | static_cast<uint64_t>(v);
      return true;
    }
    sticky = sticky || v != 0;
    return false;
  };
  for (; HexValue(*p) >= 0; ++p) {
    if (!digit(HexValue(*p))) exponent += 4;
  }
  if (*p == '.') {
    ++p;
    for (; HexValue(*p) >= 0; ++p) {
      if (digit(HexValue(*p))) exponent -= 4;
    }
  }
  int64_t binary;
  p = ReadExponent(p, 'p', binary);
  *end = p;
  if (mantissa == 0) return Zero(negative);
  return RoundInteger(negative, mantissa, exponent + binary, sticky);
}

double ReadDecimal(const char* p, bool negative, const char** end) {
  // Significant digits (leading zeros skipped), at most kMaxDigits of them; a nonzero digit
  // beyond becomes one more digit 1: no rounding boundary of a double lies strictly between
  // two numerals of that many digits, so the value rounds as the truncated one plus a little.
  constexpr int kMaxDigits = 800;
  char digits[kMaxDigits + 1];
  int count = 0;
  int64_t scale = 0;  // value = digits * 10^scale
  bool dropped = false;
  auto take = [&](char c, bool fraction) {
    if (count == 0 && c == '0') {
      if (fraction) --scale;
      return;
    }
    if (count < kMaxDigits) {
      digits[count++] = c;
      if (fraction) --scale;
    } else {
      dropped = dropped || c != '0';
      if (!fraction) ++scale;
    }
  };
  for (; IsDigit(*p); ++p) take(*p, false);
  if (*p == '.') {
    ++p;
    for (; IsDigit(*p); ++p) take(*p, true);
  }
  int64_t exponent;
  p = ReadExponent(p, 'e', exponent);
  *end = p;
  if (count == 0) return Zero(negative);
  if (dropped) {
    digits[count++] = '1';
    --scale;
  }
  scale += exponent;
  // Beyond these the value overflows (above 10^310) or rounds to zero (below 10^-330).
  if (count + scale > 311) return Infinity(negative);
  if (count + scale < -330) return Zero(negative);
  // Fast path: an integer below 10^15 times an exact power of ten, one correctly rounded operation.
  if (count <= 15 && scale >= -22 && scale <= 22) {
    uint64_t n = 0;
    for (int i = 0; i < count; ++i) n = n * 10 + static_cast<uint64_t>(digits[i] - '0');
    double power = 1;
    for (int64_t i = 0; i < (scale < 0 ? -scale : scale); ++i) power *= 10;  // exact to 10^22
    const double value = scale < 0 ? static_cast<double>(n) / power : static_cast<double>(n) * power;
    return negative ? -value : value;
  }
  BigInt n(0);
  for (int i = 0; i < count; i += 19) {
    uint64_t chunk = 0;
    uint64_t multiplier = 1;
    for (int j = i; j < count && j < i + 19; ++j) {
      chunk = chunk * 10 + static_cast<uint64_t>(digits[j] - '0');
      multiplier *= 10;
    }
    n.MulSmall(multiplier);
    n.AddSmall(chunk);
  }
  if (scale >= 0) {
    // value = n 5^scale 2^scale, an integer.
    MulPowerOfFive(n, scale);
    return RoundBig(negative, n, scale, false);
  }
  // value = n / 5^k / 2^k: a quotient of 66 to 67 bits (n or the divisor shifted to make it so)
  // and the remainder's sticky bit.
  const int64_t k = -scale;
  BigInt divisor(1);
  MulPowerOfFive(divisor, k);
  const int64_t shift = divisor.BitLength() - n.BitLength() + 66;
  if (shift > 0) {
    n.ShiftLeft(shift);
  } else {
    divisor.ShiftLeft(-shift);
  }
  const int64_t quotientBits = n.BitLength() - divisor.BitLength() + 1;
  U128 quotient = 0;
  for (int64_t bit = quotientBits - 1; bit >= 0; --bit) {
    BigInt shifted = divisor;
    shifted.ShiftLeft(bit);
    quotient <<= 1;
    if (Compare(n, shifted) >= 0) {
      Subtract(n, shifted);
      quotient |= 1;
    }
  }
  return RoundInteger(negative, quotient, -shift - k, !n.IsZero());
}

}  // namespace

int VFormat(char* buffer, std::size_t size, const char* format, va_list arguments) {
  Sink sink(buffer, size);
  va_list args;
  va_copy(args, arguments);
  for (const char* p = format; *p != '\0';) {
    if (*p != '%') {
      sink.Put(*p++);
      continue;
    }
    const char* directive = p++;
    Layout layout;
    for (;; ++p) {
      if (*p == '-') {
        layout.left = true;
      } else if (*p == '+') {
        layout.plus = true;
      } else if (*p == ' ') {
        layout.space = true;
      } else if (*p == '#') {
        layout.alternate = true;
      } else if (*p == '0') {
        layout.zero = true;
      } else {
        break;
      }
    }
    if (*p == '*') {
      layout.width = va_arg(args, int);
      if (layout.width < 0) {
        layout.left = true;
        layout.width = layout.width == INT32_MIN ? 0 : -layout.width;
      }
      ++p;
    } else {
      for (; IsDigit(*p); ++p) layout.width = layout.width < 100000 ? layout.width * 10 + (*p - '0') : layout.width;
    }
    if (*p == '.') {
      ++p;
      layout.precision = 0;
      if (*p == '*') {
        layout.precision = va_arg(args, int);
        if (layout.precision < 0) layout.precision = -1;
        ++p;
      } else {
        for (; IsDigit(*p); ++p) layout.precision = layout.precision < 100000 ? layout.precision * 10 + (*p - '0') : layout.precision;
      }
    }
    // Length modifiers: 0 int, 1 char, 2 short, 3 long, 4 long long, 5 intmax, 6 size, 7 ptrdiff.
    int length = 0;
    if (p[0] == 'h' && p[1] == 'h') {
      length = 1, p += 2;
    } else if (p[0] == 'h') {
      length = 2, ++p;
    } else if (p[0] == 'l' && p[1] == 'l') {
      length = 4, p += 2;
    } else if (p[0] == 'l') {
      length = 3, ++p;
    } else if (p[0] == 'j') {
      length = 5, ++p;
    } else if (p[0] == 'z') {
      length = 6, ++p;
    } else if (p[0] == 't') {
      length = 7, ++p;
    }
    layout.conversion = *p;
    switch (*p) {
      case 'd':
      case 'i': {
        int64_t v;
        switch (length) {
          case 1: v = static_cast<signed char>(va_arg(args, int)); break;
          case 2: v = static_cast<short>(va_arg(args, int)); break;
          case 3: v = va_arg(args, long); break;
          case 4: v = va_arg(args, long long); break;
          case 5: v = va_arg(args, intmax_t); break;
          case 6: v = static_cast<int64_t>(va_arg(args, size_t)); break;
          case 7: v = va_arg(args, ptrdiff_t); break;
          default: v = va_arg(args, int); break;
        }
        FormatInteger(sink, layout, v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v), v < 0);
        break;
      }
      case 'u':
      case 'o':
      case 'x':
      case 'X': {
        uint64_t v;
        switch (length) {
          case 1: v = static_cast<unsigned char>(va_arg(args, unsigned)); break;
          case 2: v = static_cast<unsigned short>(va_arg(args, unsigned)); break;
          case 3: v = va_arg(args, unsigned long); break;
          case 4: v = va_arg(args, unsigned long long); break;
          case 5: v = va_arg(args, uintmax_t); break;
          case 6: v = va_arg(args, size_t); break;
          case 7: v = static_cast<uint64_t>(va_arg(args, ptrdiff_t)); break;
          default: v = va_arg(args, unsigned); break;
        }
        FormatInteger(sink, layout, v, false);
        break;
      }
      case 'c': {
        const char c = static_cast<char>(va_arg(args, int));
        Layout field = layout;
        field.precision = -1;
        Emit(sink, field, "", 0, &c, 1, false);
        break;
      }
      case 's': FormatString(sink, layout, va_arg(args, const char*)); break;
      case 'p': FormatPointer(sink, layout, va_arg(args, const void*)); break;
      case 'a':
      case 'A':
      case 'e':
      case 'E':
      case 'f':
      case 'F':
      case 'g':
      case 'G': FormatFloat(sink, layout, va_arg(args, double)); break;
      case '%': sink.Put('%'); break;
      default:
        // Not understood (or %n): the directive's text as it stands, no argument consumed.
        sink.Put(directive, static_cast<std::size_t>(p - directive));
        continue;
    }
    ++p;
  }
  va_end(args);
  return sink.Finish();
}

int Format(char* buffer, std::size_t size, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const int length = VFormat(buffer, size, format, arguments);
  va_end(arguments);
  return length;
}

double ParseDouble(const char* text, char** end) {
  const char* p = text;
  while (IsSpace(*p)) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  const char* stop = text;
  double value = 0;
  if (StartsWithWord(p, "inf")) {
    stop = p + (StartsWithWord(p, "infinity") ? 8 : 3);
    value = Infinity(negative);
  } else if (StartsWithWord(p, "nan")) {
    stop = p + 3;
    if (*stop == '(') {
      const char* q = stop + 1;
      while ((*q >= '0' && *q <= '9') || (Lower(*q) >= 'a' && Lower(*q) <= 'z') || *q == '_') ++q;
      if (*q == ')') stop = q + 1;
    }
    value = FromBits((negative ? kSignBit : 0) | kQuietNaNBits);
  } else if (p[0] == '0' && Lower(p[1]) == 'x' && (HexValue(p[2]) >= 0 || (p[2] == '.' && HexValue(p[3]) >= 0))) {
    value = ReadHex(p + 2, negative, &stop);
  } else if (IsDigit(p[0]) || (p[0] == '.' && IsDigit(p[1]))) {
    value = ReadDecimal(p, negative, &stop);
  }
  if (end != nullptr) *end = const_cast<char*>(stop);
  return value;
}

}  // namespace VORN::Engine::Common::DoubleMath
