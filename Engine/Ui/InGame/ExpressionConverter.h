#pragma once
// The typed path tree under unit bindings. A node reads from a source of one fixed type S and is
// found by walking a dotted path segment by segment with Find when a binding is parsed; the end
// node is then asked every rendered frame for its value as a number or as text, and for the
// formatter of its numbers.
//
// ExpressionConverter<S, T> is a node whose own function yields a T. Exactly one function is set:
// - a number node (S -> double; its value type is double, or FP for dynamic number children) is
//   a leaf, as is a text node (S -> string);
// - a value node (S -> T) takes children: named ones (Add, AddNumber), stored under their
//   segment, and at most one dynamic fallback (AddDynamic) that makes the child of a segment
//   no named child has; the fallback's child is cached under that segment for the tree's life.
// CompoundConverter<P, S> joins a node over P to one shared set of element fields over S through
// a projection P -> S (the element a dynamic segment picks), so that one set of field nodes serves
// every element.
//
// T may be a reference (a node that yields a record held by its source) or a pointer to a record
// (which may be null: the vocabulary's functions handle that); type names in error texts name the
// record either way. A child copies its parent's function when it is made, so a read re-runs the
// whole chain from the source, allocates nothing but the text a text read returns, and no node
// depends on another node staying alive. All type checks, name lookups and node allocations happen
// while building and walking.
//
// Errors are std::runtime_error with fixed texts; a failed call leaves the tree as it was.
// Type names: ConverterTypeName<T> gives a simple name ("UnitHealthComponent") and a qualified one
// ("VORN.Engine.Simulation.Components.UnitHealthComponent": namespaces and enclosing classes joined
// by "."); a type without a specialisation is named "unknown". Main thread only: Find writes the
// cache of dynamic children without a lock.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <utility>

#include "Engine/Ui/InGame/Expression.h"
#include "Engine/Ui/InGame/NumberFormat.h"
#include "math/FP.h"

namespace VORN::Engine::Ui {

// ---- Type names of the error texts

template <class T>
struct ConverterTypeName {
  static constexpr std::string_view Simple = "unknown";
  static constexpr std::string_view Qualified = "unknown";
};

#define VORN_CONVERTER_TYPE_NAME(Type, SimpleName, QualifiedName)   \
  template <>                                                       \
  struct ConverterTypeName<Type> {                                  \
    static constexpr std::string_view Simple = SimpleName;          \
    static constexpr std::string_view Qualified = QualifiedName;    \
  }

VORN_CONVERTER_TYPE_NAME(std::int32_t, "int", "int");
VORN_CONVERTER_TYPE_NAME(float, "float", "float");
VORN_CONVERTER_TYPE_NAME(double, "double", "double");
VORN_CONVERTER_TYPE_NAME(std::string, "string", "string");
VORN_CONVERTER_TYPE_NAME(Common::FixedPointMath::FP, "FP", "VORN.Engine.Common.FixedPointMath.FP");

namespace Detail {

// The record a value type names: references, pointers and const stripped.
template <class T>
using ConverterRecord = std::remove_cv_t<std::remove_pointer_t<std::remove_cvref_t<T>>>;

template <class T>
inline constexpr bool IsConverterNumber =
    std::is_same_v<ConverterRecord<T>, std::int32_t> || std::is_same_v<ConverterRecord<T>, float> ||
    std::is_same_v<ConverterRecord<T>, double> || std::is_same_v<ConverterRecord<T>, Common::FixedPointMath::FP>;

template <class T>
std::string SimpleName() {
  return std::string(ConverterTypeName<ConverterRecord<T>>::Simple);
}
template <class T>
std::string QualifiedName() {
  return std::string(ConverterTypeName<ConverterRecord<T>>::Qualified);
}

inline const NumberFormatter& DefaultFormatter() {
  static const NumberFormatter formatter = [](double value) { return NumberFormat::FormatDefault(value); };
  return formatter;
}

}  // namespace Detail

// The signed raw value over 2^32, rounded to the nearest double first beyond 2^53.
inline double FpToDouble(Common::FixedPointMath::FP value) noexcept { return value.AsDouble(); }

inline constexpr const char* DynamicFallbackTwiceText = "Can only have one dynamic children fallback.";

// ---- Nodes

template <class S, class T = void>
class ExpressionConverter;

template <class P, class S, class R>
class CompoundConverter;

// One node over the source type S (the source is passed as S&; S may be const): the abstract
// form, ExpressionConverter<S>.
template <class S>
class ExpressionConverter<S, void> {
 public:
  using Node = std::shared_ptr<ExpressionConverter<S>>;

  virtual ~ExpressionConverter() = default;
  // The child for one path segment (exact, case-sensitive); raises the unknown-field error.
  virtual Node Find(const std::string& name) = 0;
  // What the node yields: its value type's record; std::string for a text node.
  virtual std::type_index GetResultType() const = 0;
  // Raises "Cannot convert {0} to number." on a node without a number function.
  virtual double GetNumber(S& source) const = 0;
  virtual std::string GetString(S& source) const = 0;
  virtual const NumberFormatter& GetFormatter() const = 0;
};

// A node over S whose own function yields T (the two-type form of ExpressionConverter).
template <class S, class T>
class ExpressionConverter final : public ExpressionConverter<S, void> {
 public:
  using Base = ExpressionConverter<S, void>;
  using typename Base::Node;
  using NumberFn = std::function<double(S&)>;
  using StringFn = std::function<std::string(S&)>;
  using ValueFn = std::function<T(S&)>;

  // A number node; a present formatter replaces the default one.
  static std::shared_ptr<ExpressionConverter> MakeNumber(NumberFn number, std::optional<NumberFormatter> formatter = std::nullopt) {
    auto node = std::shared_ptr<ExpressionConverter>(new ExpressionConverter());
    node->m_numberConverter = std::move(number);
    if (formatter) node->m_formatter = std::move(*formatter);
    return node;
  }
  static std::shared_ptr<ExpressionConverter> MakeText(StringFn text) {
    auto node = std::shared_ptr<ExpressionConverter>(new ExpressionConverter());
    node->m_stringConverter = std::move(text);
    return node;
  }
  // A value node; refused for number types, which go through AddNumber: "Wrong constructor
  // called for {0}".
  static std::shared_ptr<ExpressionConverter> MakeValue(ValueFn value) {
    if constexpr (Detail::IsConverterNumber<T>) {
      throw std::runtime_error("Wrong constructor called for " + Detail::QualifiedName<T>());
    } else {
      auto node = std::shared_ptr<ExpressionConverter>(new ExpressionConverter());
      node->m_converter = std::move(value);
      return node;
    }
  }

  // ---- Building (value nodes only)

  // A child of segment `name` whose function is f applied to this node's value: an integer or FP
  // leaf (a number node, default formatter), a text leaf, or, for any other result, a value
  // node that is returned so that its own children can be added. A taken name is replaced.
  template <class F>
  auto Add(F f, const std::string& name) {
    using R = std::invoke_result_t<F&, T>;
    using Record = std::remove_cvref_t<R>;
    const ValueFn& parent = RequireValue();
    if constexpr (std::is_same_v<Record, std::int32_t>) {
      AddNumber([parent, f](S& source) { return static_cast<double>(f(parent(source))); }, name);
    } else if constexpr (std::is_same_v<Record, Common::FixedPointMath::FP>) {
      AddNumber([parent, f](S& source) { return FpToDouble(f(parent(source))); }, name);
    } else if constexpr (std::is_same_v<Record, std::string>) {
      auto node = ExpressionConverter<S, std::string>::MakeText([parent, f](S& source) { return std::string(f(parent(source))); });
      m_children[name] = node;
    } else {
      auto node = ExpressionConverter<S, R>::MakeValue([parent, f](S& source) -> R { return f(parent(source)); });
      m_children[name] = node;
      return node;
    }
  }
  // An FP leaf with its own formatter.
  template <class F>
  void Add(F f, const std::string& name, NumberFormatter formatter) {
    static_assert(std::is_same_v<std::remove_cvref_t<std::invoke_result_t<F&, T>>, Common::FixedPointMath::FP>,
                  "a leaf with a formatter reads a fixed-point value");
    const ValueFn& parent = RequireValue();
    AddNumber([parent, f](S& source) { return FpToDouble(f(parent(source))); }, name, std::move(formatter));
  }
  // A number node over the source itself (not this node's value).
  void AddNumber(NumberFn number, const std::string& name, std::optional<NumberFormatter> formatter = std::nullopt) {
    m_children[name] = ExpressionConverter<S, double>::MakeNumber(std::move(number), std::move(formatter));
  }

  // The dynamic fallback. A selector (T, segment) -> FP makes number children (value type FP,
  // default formatter); any other selector result M makes compound children over one element
  // node of M, which is returned so that the element's fields can be added once for all
  // elements. Raises DynamicFallbackTwiceText when the node has a fallback already.
  template <class F>
  auto AddDynamic(F selector) {
    using R = std::invoke_result_t<F&, T, const std::string&>;
    using Record = std::remove_cvref_t<R>;
    if (m_dynamicChildren) throw std::runtime_error(DynamicFallbackTwiceText);
    const ValueFn& parent = RequireValue();
    if constexpr (std::is_same_v<Record, Common::FixedPointMath::FP>) {
      m_dynamicChildren = [parent, selector](const std::string& segment) -> Node {
        return ExpressionConverter<S, Common::FixedPointMath::FP>::MakeNumberOf(
            [parent, selector, segment](S& source) { return FpToDouble(selector(parent(source), segment)); });
      };
    } else {
      using Element = const Record;
      std::shared_ptr<ExpressionConverter<Element, const Record&>> element =
          ExpressionConverter<Element, const Record&>::MakeValue([](Element& e) -> const Record& { return e; });
      m_dynamicChildren = [parent, selector, element](const std::string& segment) -> Node {
        std::function<R(S&)> projection = [parent, selector, segment](S& source) -> R { return selector(parent(source), segment); };
        return std::make_shared<CompoundConverter<S, Element, R>>(std::move(projection), element);
      };
      return element;
    }
  }

  // ---- Reading

  Node Find(const std::string& name) override {
    if (const auto found = m_children.find(name); found != m_children.end()) return found->second;
    if (m_dynamicChildren) {
      Node child = m_dynamicChildren(name);
      m_children[name] = child;
      return child;
    }
    throw std::runtime_error("Unknown field " + name + " in Expression<" + Detail::SimpleName<T>() + ">");
  }
  std::type_index GetResultType() const override { return std::type_index(typeid(Detail::ConverterRecord<T>)); }
  double GetNumber(S& source) const override {
    if (m_numberConverter) return m_numberConverter(source);
    throw std::runtime_error("Cannot convert " + Detail::QualifiedName<T>() + " to number.");
  }
  std::string GetString(S& source) const override {
    if (m_stringConverter) return m_stringConverter(source);
    if (m_numberConverter) return m_formatter(m_numberConverter(source));
    return TextOf(m_converter(source));
  }
  const NumberFormatter& GetFormatter() const override { return m_formatter; }

 private:
  template <class, class>
  friend class ExpressionConverter;

  ExpressionConverter() : m_formatter(Detail::DefaultFormatter()) {}

  // A number node whose value type is this node's T (FP for dynamic number children).
  static std::shared_ptr<ExpressionConverter> MakeNumberOf(NumberFn number) {
    auto node = std::shared_ptr<ExpressionConverter>(new ExpressionConverter());
    node->m_numberConverter = std::move(number);
    return node;
  }

  const ValueFn& RequireValue() const {
    if (!m_converter) throw std::logic_error("only a value node takes children");
    return m_converter;
  }

  // The text form of a value: text as it is, FP by its own text, records by their type's name.
  template <class V>
  static std::string TextOf(const V& value) {
    using Record = std::remove_cvref_t<V>;
    if constexpr (std::is_same_v<Record, std::string>) {
      return value;
    } else if constexpr (std::is_same_v<Record, Common::FixedPointMath::FP>) {
      return value.ToString();
    } else {
      return Detail::QualifiedName<T>();
    }
  }

  NumberFn m_numberConverter;  // number nodes
  NumberFormatter m_formatter;  // never empty
  StringFn m_stringConverter;  // text nodes
  ValueFn m_converter;  // value nodes
  std::map<std::string, Node, std::less<>> m_children;  // named and cached dynamic children
  std::function<Node(const std::string&)> m_dynamicChildren;  // the fallback, at most one
};

// A node over P that applies its projection (P -> R, R the element S or a reference to it) to the
// source and hands the element to its child.
template <class P, class S, class R = S&>
class CompoundConverter final : public ExpressionConverter<P> {
 public:
  using typename ExpressionConverter<P>::Node;

  CompoundConverter(std::function<R(P&)> projection, std::shared_ptr<ExpressionConverter<S>> child)
      : m_func(std::move(projection)), m_child(std::move(child)) {}

  // A new compound node over the child's child for `name`; nothing is cached here.
  Node Find(const std::string& name) override {
    return std::make_shared<CompoundConverter>(m_func, m_child->Find(name));
  }
  std::type_index GetResultType() const override { return m_child->GetResultType(); }
  double GetNumber(P& source) const override { return m_child->GetNumber(Element(m_func(source))); }
  std::string GetString(P& source) const override { return m_child->GetString(Element(m_func(source))); }
  const NumberFormatter& GetFormatter() const override { return m_child->GetFormatter(); }

 private:
  // Lets a projection that yields the element by value hand it on as an lvalue.
  static S& Element(S& element) noexcept { return element; }

  std::function<R(P&)> m_func;
  std::shared_ptr<ExpressionConverter<S>> m_child;
};

}  // namespace VORN::Engine::Ui
