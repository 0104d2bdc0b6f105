/*
 * Checks that scanning C# source text produces the expected usings, declared types and namespaces,
 * and per-type and per-method metrics: spans, line counts, members, complexity, attributes, bases,
 * referenced types, invocations and member types. It also checks that broken, invalid-UTF-8,
 * oversized and deeply nested input is handled, and that one reused parser matches a fresh one.
 * Each test builds small C# snippets, scans them through scan_source or SourceScanner, and
 * compares the result with expected vectors. Those comparisons are exact, so the order of every
 * expected list is part of what is tested. The helpers at the top wrap the scan and look up a type
 * by its full name, so a case can go on after a failed lookup.
 */
#include "source_scan/scan.hpp"

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/unicode.hpp"
#include "source_scan/ts.hpp"
#include "support/small_stack.hpp"

namespace ombrix::source_scan {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Strings = std::vector<std::string>;
using Pairs = std::vector<model::TextPair>;

// Records a test failure when scan_source fails and then returns an empty FileScan, so the calling
// test keeps running and reports its own mismatches instead of dereferencing a failed result.
model::FileScan scan(const std::string& text) {
    auto r = scan_source(text);
    EXPECT_TRUE(r.ok());
    return r.ok() ? std::move(*r) : model::FileScan{};
}

// Linear search for the first record whose full name matches exactly. When partial declarations
// give several records of one name, only the first is returned. Returns nullptr when nothing
// matches.
const model::TypeRecord* find_type(const model::FileScan& s, const std::string& fqn) {
    for (const auto& t : s.types) {
        if (t.fqn == fqn) return &t;
    }
    return nullptr;
}

// The metrics of the one type named `fqn`; fails the test when there is none.
model::TypeMetrics metrics_of(const std::string& text, const std::string& fqn) {
    model::FileScan s = scan(text);
    const model::TypeRecord* t = find_type(s, fqn);
    EXPECT_NE(t, nullptr) << "no type " << fqn << " in:\n" << text;
    return t ? t->metrics : model::TypeMetrics{};
}

// The metrics of the only method of the type named `fqn`.
model::MethodMetrics method_of(const std::string& text, const std::string& fqn = "C") {
    model::TypeMetrics m = metrics_of(text, fqn);
    EXPECT_EQ(m.methods.size(), 1u) << text;
    return m.methods.empty() ? model::MethodMetrics{} : m.methods.front();
}

// Renders each declared type as its kind word, a space and its full name, such as "class N.A". The
// output keeps declaration order, so one vector comparison checks kinds, names and order together.
std::vector<std::string> declared(const model::FileScan& s) {
    std::vector<std::string> out;
    for (const auto& d : s.declared_types) out.push_back(std::string(model::type_kind_word(d.kind)) + " " + d.name);
    return out;
}

// Each case lists the names scan_usings should return, in order. An alias to a namespace yields
// its target, and an alias to a built-in type yields nothing. A repeated directive is kept twice,
// and spaces and comments inside a dotted name are kept verbatim.
TEST(ScanUsings, DirectiveForms) {
    struct Case {
        const char* source;
        Strings usings;
    };
    const Case cases[] = {
        {"using System.IO;", {"System.IO"}},
        {"global using System;", {"System"}},
        {"using static System.Math;", {"System.Math"}},
        {"using Alias = Some.Namespace;", {"Some.Namespace"}},
        {"using Alias = int;", {}},
        {"using A.B; using A.B;", {"A.B", "A.B"}},
        {"namespace N { using Inner.Ns; }", {"Inner.Ns"}},
        {"using System . /* c */ IO;", {"System . /* c */ IO"}},
    };
    for (const auto& c : cases) {
        auto r = scan_usings(c.source);
        ASSERT_TRUE(r.ok());
        EXPECT_EQ(*r, c.usings) << c.source;
    }
}

// Full names join enclosing namespaces and types with dots and drop generic parameter lists, as in
// "N.Outer.Inner". Every record form reports the kind word "record". A file-scoped namespace
// applies to every later type. Each partial declaration is listed again. A syntax error inside one
// method does not hide a later class.
TEST(ScanDeclarations, KindsAndFullNames) {
    struct Case {
        const char* source;
        Strings declared;
        Strings namespaces;
    };
    const Case cases[] = {
        {"class A {}", {"class A"}, {}},
        {"namespace N { class A {} interface I {} struct S {} enum E { X } delegate void D(); }",
         {"class N.A", "interface N.I", "struct N.S", "enum N.E", "delegate N.D"},
         {"N"}},
        {"namespace N; class A {} class B {}", {"class N.A", "class N.B"}, {"N"}},
        {"namespace A.B { namespace C { class X {} } }", {"class A.B.C.X"}, {"A.B", "A.B.C"}},
        {"namespace A { namespace B { namespace K { class D { class E { class F {} } } } } }",
         {"class A.B.K.D", "class A.B.K.D.E", "class A.B.K.D.E.F"},
         {"A", "A.B", "A.B.K"}},
        {"namespace N { class Outer<T> { struct Inner<U> {} } }", {"class N.Outer", "struct N.Outer.Inner"}, {"N"}},
        {"record R(int X); record class RC(int X); record struct RS(int X);",
         {"record R", "record RC", "record RS"},
         {}},
        {"namespace N { partial class P { } partial class P { } }", {"class N.P", "class N.P"}, {"N"}},
        {"namespace N { class A {} } class B {}", {"class N.A", "class B"}, {"N"}},
        {"class Broken { void M() { x = = 1; } } class After {}", {"class Broken", "class After"}, {}},
        {"using X; namespace Only { }", {}, {"Only"}},
    };
    for (const auto& c : cases) {
        model::FileScan s = scan(c.source);
        EXPECT_EQ(declared(s), c.declared) << c.source;
        EXPECT_EQ(s.declared_namespaces, c.namespaces) << c.source;
        // Holds the invariant that types and declared_types are parallel lists: the same length
        // and, checked in the loop below, the same full names in the same order.
        ASSERT_EQ(s.types.size(), s.declared_types.size()) << c.source;
        for (size_t i = 0; i < s.types.size(); ++i) EXPECT_EQ(s.types[i].fqn, s.declared_types[i].name);
    }
}

TEST(ScanDeclarations, PartialRecordsKeepTheirOwnReferences) {
    model::FileScan s = scan("partial class P { A a; }\npartial class P { B b; }");
    ASSERT_EQ(s.types.size(), 2u);
    EXPECT_THAT(s.types[0].metrics.referenced_types, ElementsAre("A"));
    EXPECT_THAT(s.types[1].metrics.referenced_types, ElementsAre("B"));
    EXPECT_EQ(s.types[0].metrics.spans, (std::vector<model::SourceSpan>{{0, 1, 1}}));
    EXPECT_EQ(s.types[1].metrics.spans, (std::vector<model::SourceSpan>{{0, 2, 2}}));
}

TEST(ScanMetrics, SpansAndLoc) {
    model::TypeMetrics m = metrics_of("\n[Serializable]\nclass C\n{\n}\n", "C");
    EXPECT_EQ(m.spans, (std::vector<model::SourceSpan>{{0, 2, 5}}));
    EXPECT_EQ(m.loc, 4u);
    // A CRLF line break counts as one break, so three lines give a loc of 3 and not 6.
    model::TypeMetrics crlf = metrics_of("class C\r\n{\r\n}\r\n", "C");
    EXPECT_EQ(crlf.loc, 3u);
}

// A nested class and a nested delegate are not listed as methods of C. A constructor and a
// destructor are both listed under the type's name, and an operator and a conversion operator are
// both "<anonymous>". Properties, indexers and events add to the member count but are not methods.
// Enum values, delegate parameters and positional record parameters add no members.
TEST(ScanMetrics, MemberCounts) {
    struct Case {
        const char* source;
        uint32_t members;
        Strings methods;
    };
    const Case cases[] = {
        {"class C { int a, b; event E e; event E F { add {} remove {} } int P { get; } int this[int i] => 0;"
         " void M() {} C() {} ~C() {} public static C operator +(C a, C b) => a;"
         " public static implicit operator int(C c) => 0; class Nested { void X() {} } delegate void D(); }",
         10,
         {"M", "C", "C", "<anonymous>", "<anonymous>"}},
        {"enum C { A, B, C }", 0, {}},
        {"delegate void C(int x);", 0, {}},
        {"record struct C(int X);", 0, {}},
        {"interface C { void Run(); int Count { get; } }", 2, {"Run"}},
    };
    for (const auto& c : cases) {
        model::TypeMetrics m = metrics_of(c.source, "C");
        EXPECT_EQ(m.members, c.members) << c.source;
        Strings names;
        for (const auto& mm : m.methods) names.push_back(mm.name);
        EXPECT_EQ(names, c.methods) << c.source;
    }
}

// Members in #if / #elif / #else blocks of a body, nested to any depth, belong to the type: every
// branch is listed, in document order, so a method defined once per branch is listed once per branch.
TEST(ScanMetrics, MembersInsideConditionalBlocks) {
    const std::string source =
        "class C {\n"
        "    int a;\n"
        "#if NET8_0\n"
        "    void M() { if (x) {} }\n"
        "    Order P { get; }\n"
        "#if DEBUG\n"
        "    Trace t;\n"
        "    static Trace s;\n"
        "#endif\n"
        "#elif NET6_0\n"
        "    void M() { }\n"
        "    class Inner {\n"
        "#if X\n"
        "        void InInner() { }\n"
        "#endif\n"
        "    }\n"
        "#else\n"
        "    public static C operator +(C x, C y) => x;\n"
        "    event Handler e;\n"
        "    C() { }\n"
        "#endif\n"
        "    void N() { }\n"
        "}\n";
    model::FileScan s = scan(source);
    EXPECT_THAT(declared(s), ElementsAre("class C", "class C.Inner"));
    const model::TypeRecord* c = find_type(s, "C");
    ASSERT_NE(c, nullptr);
    // a, M, P, t, s, M, operator, e, C(), N; Inner's method is Inner's.
    EXPECT_EQ(c->metrics.members, 10u);
    Strings names;
    Strings lines;
    for (const auto& m : c->metrics.methods) {
        names.push_back(m.name);
        lines.push_back(std::to_string(m.line_start));
    }
    // Each M appears once for the branch that defines it, so a consumer of these metrics sees
    // duplicate method names whenever a method is written once per branch.
    EXPECT_EQ(names, (Strings{"M", "M", "<anonymous>", "C", "N"}));
    // Line numbers are 1-based lines of the source text, each method's own first line.
    EXPECT_EQ(lines, (Strings{"4", "11", "18", "20", "22"}));
    // The single if in the first M gives complexity 1, and it is also the only decision anywhere
    // in the type, so the type's complexity is 1 as well.
    EXPECT_EQ(c->metrics.methods[0].complexity, 1u);
    EXPECT_EQ(c->metrics.complexity, 1u);
    // The pairs come sorted by member name in byte order, so "P" sorts before "e". The static
    // field s and the built-in int field a add no pair.
    EXPECT_EQ(c->metrics.member_types, (Pairs{{"P", "Order"}, {"e", "Handler"}, {"t", "Trace"}}));
    const model::TypeRecord* inner = find_type(s, "C.Inner");
    ASSERT_NE(inner, nullptr);
    // The nested #if inside Inner still belongs to Inner, giving it one member and the one method
    // InInner.
    EXPECT_EQ(inner->metrics.members, 1u);
    ASSERT_EQ(inner->metrics.methods.size(), 1u);
    EXPECT_EQ(inner->metrics.methods[0].name, "InInner");
}

TEST(ScanMetrics, MethodLinesAndLoc) {
    model::MethodMetrics m = method_of("class C {\n  [Obsolete]\n  void M()\n  {\n  }\n}");
    EXPECT_EQ(m.line_start, 2u);
    EXPECT_EQ(m.line_end, 5u);
    EXPECT_EQ(m.loc, 4u);
    // Text scanned by itself carries no file, so file stays empty.
    EXPECT_FALSE(m.file.has_value());
}

TEST(ScanMetrics, Complexity) {
    struct Case {
        const char* body;
        uint32_t complexity;
    };
    const Case cases[] = {
        {"", 0},
        {"if (a) {} else if (b) {} else {}", 2},
        {"while (a) {} do {} while (b); for (;;) {}", 3},
        {"foreach (var x in xs) {}", 1},
        {"try {} catch (E) {} catch {}", 2},
        {"var y = a ? 1 : 2;", 1},
        {"switch (x) { case 1: case 2: break; case 3: break; default: break; }", 3},
        {"switch (x) { case int i when i > 0: break; default: goto case 1; }", 2},
        {"var r = x switch { 1 => 1, int i when i > 2 => 2, _ => 0 };", 1},
        {"if (a && b || c ?? d) {} var z = p?.q;", 1},
        {"foreach (var a in b) {} switch (x) { case 1: break; case 2: break; case 3: break; } if (a && b) {}", 5},
        {"try {} catch (E e) when (e is X ? true : false) {}", 2},
        {"Action f = () => { if (a) {} }; void Local() { while (b) {} }", 2},
    };
    for (const auto& c : cases) {
        // Each body is wrapped in a single method of class C, so both the method's complexity and
        // the type's complexity can be checked from the same text.
        std::string source = std::string("class C { void M() { ") + c.body + " } }";
        model::MethodMetrics m = method_of(source);
        EXPECT_EQ(m.complexity, c.complexity) << c.body;
        // A type counts the decision nodes of all its members and nested types.
        EXPECT_EQ(metrics_of(source, "C").complexity, c.complexity) << c.body;
    }
}

TEST(ScanMetrics, TypeComplexityIncludesNestedTypesAndFieldInitialisers) {
    // The conditional operator in a field initialiser and the if inside N's method both count
    // toward C, giving 2, while N counts only its own if, giving 1.
    model::TypeMetrics m = metrics_of("class C { int f = a ? 1 : 2; class N { void M() { if (x) {} } } }", "C");
    EXPECT_EQ(m.complexity, 2u);
    EXPECT_EQ(metrics_of("class C { int f = a ? 1 : 2; class N { void M() { if (x) {} } } }", "C.N").complexity, 1u);
}

// Attribute texts are normalised: a trailing "Attribute" suffix, empty parentheses and a namespace
// qualifier are dropped, and runs of spaces or line breaks become one space. Double quotes become
// single quotes. A bare "[Attribute]" yields no entry, and a repeated attribute is kept twice.
TEST(ScanMetrics, Attributes) {
    struct Case {
        const char* attributes;
        Strings texts;
    };
    const Case cases[] = {
        {"[Route(Paths.Api)]", {"Route(Paths.Api)"}},
        {"[ObsoleteAttribute]", {"Obsolete"}},
        {"[Obsolete()]", {"Obsolete"}},
        {"[System.Serializable]", {"Serializable"}},
        {"[DllImport(Native.Lib,   SetLastError = true)]", {"DllImport(Native.Lib, SetLastError = true)"}},
        {"[Attribute]", {}},
        {"[Route(\"api/orders\")]", {"Route('api/orders')"}},
        {"[Serializable, DataContract(Name = \"x\")]", {"Serializable", "DataContract(Name = 'x')"}},
        {"[A][B(1,\n    2)]", {"A", "B(1, 2)"}},
        {"[A, A]", {"A", "A"}},
    };
    for (const auto& c : cases) {
        // The same attribute list is put on both the class and its method, so both must yield the
        // same texts.
        std::string source = std::string(c.attributes) + " class C { " + c.attributes + " void M() {} }";
        EXPECT_EQ(metrics_of(source, "C").attributes, c.texts) << c.attributes;
        EXPECT_EQ(method_of(source).attributes, c.texts) << c.attributes;
    }
}

// Bases keep only the last name segment and drop type arguments. Referenced types list a generic's
// arguments before the generic itself, keep duplicates such as IOrders twice, and omit built-in
// types, the type's own name and its declared type parameters. A T that is not declared, as in
// "class C(int x) : Base<T>", still counts. An enum's underlying type is not a base.
TEST(ScanMetrics, Bases) {
    struct Case {
        const char* declaration;
        Strings bases;
        Strings referenced;
    };
    const Case cases[] = {
        {"class C : Base, IFoo", {"Base", "IFoo"}, {"Base", "IFoo"}},
        {"class C : Repository<Order>", {"Repository"}, {"Order", "Repository"}},
        {"class C : ClientBase<IOrders>, IOrders", {"ClientBase", "IOrders"}, {"IOrders", "ClientBase", "IOrders"}},
        {"class C : Hub<IChat>", {"Hub"}, {"IChat", "Hub"}},
        {"class C : Ns.Inner.Base", {"Base"}, {"Base"}},
        {"class C : Ns.Generic<Dictionary<string, Order>>", {"Generic"}, {"Order", "Dictionary", "Generic"}},
        {"interface C : IA, IB<int>", {"IA", "IB"}, {"IA", "IB"}},
        {"struct C : IEquatable<C>", {"IEquatable"}, {"IEquatable"}},
        {"enum C : byte", {}, {}},
        {"record C(int X) : Animal(X)", {"Animal"}, {"Animal"}},
        {"record C(int X) : Repository<Order>(X), IFoo", {"Repository", "IFoo"}, {"Order", "Repository", "IFoo"}},
        {"class C(int x) : Base<T>(x), IFoo", {"Base", "IFoo"}, {"T", "Base", "IFoo"}},
        {"class C<T> : Base<T>, IHandler<T, Order>", {"Base", "IHandler"}, {"Base", "Order", "IHandler"}},
    };
    for (const auto& c : cases) {
        std::string source = std::string(c.declaration) + " { }";
        model::TypeMetrics m = metrics_of(source, "C");
        EXPECT_EQ(m.bases, c.bases) << c.declaration;
        EXPECT_EQ(m.referenced_types, c.referenced) << c.declaration;
    }
}

// Qualified names keep their last segment, and array and nullable forms give their element type.
// Built-in types and var give nothing. The type's own name C appears among the file's references
// but never among the class's referenced types. Casts, typeof, new, as and is all name types.
TEST(ScanReferences, TypePositions) {
    struct Case {
        const char* member;
        Strings references;  // the file's references, own name included
        Strings referenced;  // the class's referenced types
    };
    const Case cases[] = {
        {"Order o;", {"Order"}, {"Order"}},
        {"System.IO.Stream s;", {"Stream"}, {"Stream"}},
        {"Order[] a; Order? b;", {"Order", "Order"}, {"Order", "Order"}},
        {"List<Order> l;", {"Order", "List"}, {"Order", "List"}},
        {"Dictionary<string, List<Customer>> d;", {"Customer", "List", "Dictionary"}, {"Customer", "List", "Dictionary"}},
        {"(Order Item, int Count) t;", {"Order", "Item", "Count"}, {"Order", "Item", "Count"}},
        {"int i; string s; void M() { var v = 1; }", {}, {}},
        {"C Next;", {"C"}, {}},
        {"Res M(Arg a) => null;", {"Res", "Arg"}, {"Res", "Arg"}},
        {"void M() { var x = (Target)y; var t = typeof(Info); var n = new Made(); }",
         {"Target", "Info", "Made"},
         {"Target", "Info", "Made"}},
        {"void M() { var a = x as Foo; var b = x is Bar[]; var c = x is Baz?; }",
         {"Foo", "Bar", "Baz"},
         {"Foo", "Bar", "Baz"}},
        // A bare name after `is` may be a constant, so only patterns that name a type count.
        {"void M() { if (x is Foo f) {} if (x is Bar { Id: 1 }) {} if (x is Zed) {} switch (x) { case Qux q: break; } }",
         {"Foo", "Bar", "Qux"},
         {"Foo", "Bar", "Qux"}},
        {"public static C operator +(C a, Money b) => a;", {"C", "C", "Money"}, {"Money"}},
        {"public static implicit operator Cents(C c) => 0;", {"Cents", "C"}, {"Cents"}},
        {"Item this[Key k] => null;", {"Item", "Key"}, {"Item", "Key"}},
        {"Order P { get; }", {"Order"}, {"Order"}},
        {"void M([FromBody] Order o) {}", {"Order", "FromBody"}, {"Order", "FromBody"}},
    };
    for (const auto& c : cases) {
        // Every member is placed inside class C, so each case yields exactly one type record.
        std::string source = std::string("class C { ") + c.member + " }";
        model::FileScan s = scan(source);
        EXPECT_EQ(s.references, c.references) << c.member;
        ASSERT_EQ(s.types.size(), 1u) << c.member;
        EXPECT_EQ(s.types[0].metrics.referenced_types, c.referenced) << c.member;
    }
}

// The names one source file mentions in type position, in document order: a generic gives its type
// arguments' names and then its own; a type parameter in scope is nobody's type.
TEST(ScanReferences, NameCollection) {
    struct Case {
        const char* source;
        Strings references;  // the file's references
        const char* type;    // a type whose referenced types are checked too, or null
        Strings referenced;
    };
    // The scope of a type parameter ends with the declaration that introduces it. After Take<T> or
    // the local function Map<TOut> ends, a later T or TOut counts as a reference. In class
    // A<Order> the parameter shadows Order only inside A, so B's field of type Order still counts.
    const Case cases[] = {
        // generics
        {"class C { List<Order> l; }", {"Order", "List"}, "C", {"Order", "List"}},
        {"class C { Dictionary<string, List<Customer>> d; }", {"Customer", "List", "Dictionary"}, nullptr, {}},
        {"class C { System.Collections.Generic.List<Order> l; Ns.Generic<Ns.Arg> g; }",
         {"Order", "List", "Arg", "Generic"},
         nullptr,
         {}},
        {"class C { Foo<int> f; List<Order>[] a; }", {"Foo", "Order", "List"}, nullptr, {}},
        {"class C { void M() { var r = new Repository<Order>(); var t = typeof(Handler<>); } }",
         {"Order", "Repository", "Handler"},
         nullptr,
         {}},
        // `as` and `is` with a type
        {"class C { void M() { var a = x as Foo; var q = x as Ns.Q; var g = x as List<Order>; } }",
         {"Foo", "Q", "Order", "List"},
         "C",
         {"Foo", "Q", "Order", "List"}},
        {"class C { void M() { var b = x is Bar[]; var c = x is Baz?; } }", {"Bar", "Baz"}, nullptr, {}},
        // patterns: a bare name may be a constant, so only a pattern that declares or deconstructs names
        // its type
        {"class C { void M() { if (x is null) {} if (x is Zed) {} if (x is List<Order>) {} if (x is not Ns.Q) {} } }",
         {},
         nullptr,
         {}},
        {"class C { void M() { if (x is Foo f) {} if (x is List<Order> l) {} if (x is Bar { Id: 1 }) {} } }",
         {"Foo", "Order", "List", "Bar"},
         nullptr,
         {}},
        // generic constraints
        {"class C<TSaga> where TSaga : class, SagaStateMachineInstance, new() { }",
         {"SagaStateMachineInstance"},
         "C",
         {"SagaStateMachineInstance"}},
        {"class C<T> where T : IEquatable<T>, Ns.IKeyed<Key> { }", {"IEquatable", "Key", "IKeyed"}, nullptr, {}},
        {"class C { void M<U>() where U : IFoo<Order> { } }", {"Order", "IFoo"}, "C", {"Order", "IFoo"}},
        {"delegate TOut Convert<TIn, TOut>(TIn x) where TIn : IMessage;", {"IMessage"}, "Convert", {"IMessage"}},
        // type parameters of types, their nested types, methods and local functions
        {"class Repository<T> where T : class { T Find(List<T> all) => default; Repository<T> Clone() => this; }",
         {"List", "Repository"},
         "Repository",
         {"List"}},
        {"interface IHandler<in TMessage> : IConsumer<TMessage> { Task Handle(ConsumeContext<TMessage> c); }",
         {"IConsumer", "Task", "ConsumeContext"},
         nullptr,
         {}},
        {"record Envelope<T>(T Body, Header Head);", {"Header"}, nullptr, {}},
        {"class Outer<T> { class Inner { T value; Outer<T> parent; } }", {"Outer"}, "Outer.Inner", {"Outer"}},
        {"class C { TResult Run<TResult>(Func<TResult> f) => default; void Take<T>(T x) { } T after; }",
         {"Func", "T"},
         "C",
         {"Func", "T"}},
        {"class C { void M() { TOut Map<TOut>(TIn x) where TOut : IOut => default; TOut after = default; } }",
         {"TIn", "IOut", "TOut"},
         nullptr,
         {}},
        {"class A<Order> { Order x; } class B { Order y; }", {"Order"}, "B", {"Order"}},
    };
    for (const auto& c : cases) {
        model::FileScan s = scan(c.source);
        EXPECT_EQ(s.references, c.references) << c.source;
        // A null type skips the per-type check, leaving only the file-level references compared
        // for that case.
        if (c.type) {
            const model::TypeRecord* t = find_type(s, c.type);
            ASSERT_NE(t, nullptr) << c.source;
            EXPECT_EQ(t->metrics.referenced_types, c.referenced) << c.source;
        }
    }
}

TEST(ScanReferences, DelegatesAndAttributes) {
    // A top-level delegate contributes both its return and parameter types to the file's
    // references, but its own record lists only the parameter type Arg.
    model::FileScan top = scan("namespace N { delegate Res D(Arg a); }");
    EXPECT_THAT(top.references, ElementsAre("Res", "Arg"));
    ASSERT_EQ(top.types.size(), 1u);
    EXPECT_THAT(top.types[0].metrics.referenced_types, ElementsAre("Arg"));

    // Declared inside C, the delegate's return type Res is credited to C, while its parameter type
    // Arg is credited to the delegate D itself.
    model::FileScan nested = scan("class C { delegate Res D(Arg a); }");
    ASSERT_EQ(nested.types.size(), 2u);
    EXPECT_THAT(nested.types[0].metrics.referenced_types, ElementsAre("Res"));
    EXPECT_THAT(nested.types[1].metrics.referenced_types, ElementsAre("Arg"));

    // Attributes on a type count both as file references and as the type's referenced types, in
    // source order.
    model::FileScan attrs = scan("[Serializable, DataContract] class C { }");
    EXPECT_THAT(attrs.references, ElementsAre("Serializable", "DataContract"));
    EXPECT_THAT(attrs.types[0].metrics.referenced_types, ElementsAre("Serializable", "DataContract"));

    // The target of a using alias is not a reference, while an assembly attribute, which lies
    // outside every type, is still a file reference.
    model::FileScan outside = scan("using X = Y; [assembly: Marker] ");
    EXPECT_THAT(outside.references, ElementsAre("Marker"));
}

// A method's referenced types come sorted and without duplicates, so Alpha appears once before
// Result and Zeta. A generic gives only its type arguments, even when nested, so List<Order> gives
// Order alone. Built-in types, the method's own type parameters and local variable types give
// nothing.
TEST(ScanMetrics, MethodReferencedTypes) {
    struct Case {
        const char* member;
        Strings referenced;
    };
    const Case cases[] = {
        {"void M(List<Order> o) {}", {"Order"}},
        {"Task<Result> M(Zeta z, Alpha a, Alpha b) => null;", {"Alpha", "Result", "Zeta"}},
        {"C(IDb db, ILog log) {}", {"IDb", "ILog"}},
        {"~C() {}", {}},
        {"public static Money operator +(Money a, int b) => a;", {"Money"}},
        {"public static explicit operator Cents(Money m) => 0;", {"Cents", "Money"}},
        {"void M() { Local x = null; }", {}},
        // A method's types are the data it passes, so a generic gives its arguments only.
        {"Task<ActionResult<Order>> M(List<Line> l, Foo<int> f) => null;", {"Line", "Order"}},
        {"TOut M<TIn, TOut>(TIn x, Wrapper<TOut> w) => default;", {}},
    };
    for (const auto& c : cases) {
        std::string source = std::string("class C { ") + c.member + " }";
        EXPECT_EQ(method_of(source).referenced_types, c.referenced) << c.member;
    }
}

// Each invocation pair is a receiver name and a method name, sorted and without duplicates. A
// leading "this." is dropped and generic arguments are ignored. A call with no receiver, or on
// this, base, a chained receiver such as a.b, or through ?. gives no pair. Calls inside arguments
// and inside lambdas are still collected.
TEST(ScanMetrics, Invocations) {
    struct Case {
        const char* body;
        Pairs pairs;
    };
    const Case cases[] = {
        {"repo.Save();", {{"repo", "Save"}}},
        {"this.repo.Save();", {{"repo", "Save"}}},
        {"repo.Find<Order>(id);", {{"repo", "Find"}}},
        {"Console.WriteLine(x);", {{"Console", "WriteLine"}}},
        {"Save(); this.Save(); base.Save(); a.b.Save(); repo?.Save();", {}},
        {"log.Info(fmt.Format(x)); run(() => bus.Send(m));", {{"bus", "Send"}, {"fmt", "Format"}, {"log", "Info"}}},
        {"z.B(); a.A(); z.B(); a.C();", {{"a", "A"}, {"a", "C"}, {"z", "B"}}},
    };
    for (const auto& c : cases) {
        std::string source = std::string("class C { void M() { ") + c.body + " } }";
        EXPECT_EQ(method_of(source).invocations, c.pairs) << c.body;
    }
    // Calls outside method-like members belong to no method.
    model::TypeMetrics m = metrics_of("class C { int P => repo.Count(); C() { repo.Init(); } }", "C");
    ASSERT_EQ(m.methods.size(), 1u);
    EXPECT_EQ(m.methods[0].invocations, (Pairs{{"repo", "Init"}}));
}

// Each pair is a member name and a type name, sorted by member name. Static members, constants and
// built-in types give no pair, and events and the type's own name do. Every declarator gets its
// own pair. A generic gives its first type argument unless that argument is built-in, in which
// case it gives the generic's own name.
TEST(ScanMetrics, MemberTypes) {
    struct Case {
        const char* members;
        Pairs pairs;
    };
    const Case cases[] = {
        {"C Next;", {{"Next", "C"}}},
        {"static Order s; const int k = 1; int n; static Foo P { get; }", {}},
        {"List<Bar> Items { get; set; }", {{"Items", "Bar"}}},
        {"Order b, a;", {{"a", "Order"}, {"b", "Order"}}},
        {"event Handler Changed;", {{"Changed", "Handler"}}},
        {"Zed z; Alpha a; Alpha a2;", {{"a", "Alpha"}, {"a2", "Alpha"}, {"z", "Zed"}}},
        {"Dictionary<string, Order> map; private readonly Svc svc;", {{"map", "Order"}, {"svc", "Svc"}}},
        {"void M() { Local l; }", {}},
        // The first name is the first type argument's when there is one, else the generic's own.
        {"IHubContext<ChatHub> _hub; Foo<int> _foo; Lazy<Ns.Svc> _svc;", {{"_foo", "Foo"}, {"_hub", "ChatHub"}, {"_svc", "Svc"}}},
    };
    for (const auto& c : cases) {
        std::string source = std::string("class C { ") + c.members + " }";
        EXPECT_EQ(metrics_of(source, "C").member_types, c.pairs) << c.members;
    }
    EXPECT_THAT(metrics_of("enum C { A, B }", "C").member_types, IsEmpty());
    // A member typed by a type parameter names no type.
    EXPECT_EQ(metrics_of("class C<T> { T _value; Box<T> _next; }", "C").member_types, (Pairs{{"_next", "Box"}}));
}

TEST(ScanRobustness, SyntaxErrorsStillYieldDeclarations) {
    // The namespace brace is never closed, so the recovered classes carry no "N." prefix in their
    // names.
    model::FileScan s = scan("using A;\nnamespace N {\n class Good { void M() { int x = ; } }\n class Other : Base { }\n");
    EXPECT_THAT(s.usings, ElementsAre("A"));
    Strings names;
    for (const auto& d : s.declared_types) names.push_back(d.name);
    // The unclosed namespace is lost; the classes the parser recovered are still declared.
    EXPECT_THAT(names, ElementsAre("Good", "Other"));
    const model::TypeRecord* other = find_type(s, "Other");
    ASSERT_NE(other, nullptr);
    // The base list of the class after the broken method is still read.
    EXPECT_THAT(other->metrics.bases, ElementsAre("Base"));
}

TEST(ScanRobustness, InvalidUtf8TextsAreNeverStored) {
    // The text puts bytes that are not valid UTF-8 into a using, a namespace name, a class name, a
    // base and a member type. Every stored text is then checked against is_valid_utf8, and at
    // least one type must still be produced.
    model::FileScan s = scan("using Caf\xE9;\nnamespace N\xFF { class Caf\xE9 : B\xC3 { Or\xE9" "der o; } class Good { Order o; } }");
    auto valid = [](const std::string& t) { return unicode::is_valid_utf8(t); };
    for (const auto& u : s.usings) EXPECT_TRUE(valid(u)) << u;
    for (const auto& n : s.declared_namespaces) EXPECT_TRUE(valid(n)) << n;
    for (const auto& r : s.references) EXPECT_TRUE(valid(r)) << r;
    for (const auto& t : s.types) {
        EXPECT_TRUE(valid(t.fqn)) << t.fqn;
        for (const auto& b : t.metrics.bases) EXPECT_TRUE(valid(b)) << b;
        for (const auto& [m, ty] : t.metrics.member_types) EXPECT_TRUE(valid(m) && valid(ty)) << m << ty;
    }
    EXPECT_FALSE(s.types.empty());
}

TEST(ScanRobustness, EmptyTextGivesEmptyScan) {
    // Empty input is a successful scan equal to a default FileScan, not an error.
    EXPECT_EQ(scan(""), model::FileScan{});
}

// Concatenates n copies of piece, returning an empty string when n is 0.
std::string repeat(std::string_view piece, size_t n) {
    std::string out;
    for (size_t i = 0; i < n; ++i) out += piece;
    return out;
}

// Every level of nesting repeats the enclosing full name: past the bounds the file's scan fails
// rather than growing its names with the square of its size.
TEST(ScanRobustness, NestingAndCopiedNamesAreBounded) {
    // Every nested class adds a one-letter segment and a dot, so at the limit the deepest name is
    // limit letters plus limit - 1 dots, which is 2 * limit - 1 bytes.
    const size_t limit = kMaxDeclarationNesting;
    auto result = [](const std::string& text) {
        auto r = scan_source(text);
        // Maps a result to "ok" or to the joined error text, so success and each failure message
        // can be compared as one string.
        return r.ok() ? std::string("ok") : r.error().joined();
    };
    // Exactly at the limit: scanned, each name one level longer.
    auto at_limit = scan_source(repeat("class A{", limit) + repeat("}", limit));
    ASSERT_TRUE(at_limit.ok()) << at_limit.error().joined();
    ASSERT_EQ(at_limit->types.size(), limit);
    EXPECT_EQ(at_limit->types.back().fqn.size(), 2 * limit - 1);
    // Namespaces and types count together.
    const struct {
        std::string text;
        std::string expected;
    } cases[] = {
        {repeat("class A{", limit + 1) + repeat("}", limit + 1), "nesting deeper than 512"},
        {repeat("namespace N{", limit / 2) + repeat("class A{", limit / 2 + 1) + repeat("}", limit + 1),
         "nesting deeper than 512"},
        {repeat("namespace N{", limit + 1) + repeat("}", limit + 1), "nesting deeper than 512"},
        {repeat("namespace N{", limit / 2) + repeat("class A{", limit / 2) + repeat("}", limit), "ok"},
        // A long outer name copied into many flat types, or a long type name into many declarators.
        {"namespace " + std::string(1 << 20, 'N') + "{" + repeat("class B{}", 40) + "}",
         "names longer than 67108864 bytes in total"},
        {"class C{ " + std::string(1 << 20, 'T') + " a0" + repeat(",a", 70) + "; }",
         "names longer than 67108864 bytes in total"},
        {"class C{ " + std::string(1 << 20, 'T') + " a0" + repeat(",a", 50) + "; }", "ok"},
    };
    for (const auto& c : cases) EXPECT_EQ(result(c.text), c.expected) << c.text.substr(0, 60);
}

// A generated file must not exhaust the stack: long flat expressions and very deep nesting.
TEST(ScanRobustness, HugeExpressionAndDeepNestingDoNotCrash) {
    // One return expression with 100000 additions, each calling a.b(x). The invocation list is
    // deduplicated, so it holds a single pair.
    std::string expr = "class C { int M() { return 0";
    for (int i = 0; i < 100000; ++i) expr += " + a.b(x)";
    expr += "; } }";
    model::FileScan flat;
    // run_on_small_stack runs the scan on a reduced stack, so a recursive walk over these trees
    // would overflow where a normal thread's stack might not.
    ASSERT_TRUE(testing::run_on_small_stack([&] { flat = scan(expr); }));
    ASSERT_EQ(flat.types.size(), 1u);
    ASSERT_EQ(flat.types[0].metrics.methods.size(), 1u);
    EXPECT_EQ(flat.types[0].metrics.methods[0].invocations, (Pairs{{"a", "b"}}));

    std::string deep = "class C { void M() { ";
    for (int i = 0; i < 10000; ++i) deep += "if (a) { ";
    for (int i = 0; i < 10000; ++i) deep += "} ";
    deep += "} }";
    model::FileScan nested;
    ASSERT_TRUE(testing::run_on_small_stack([&] { nested = scan(deep); }));
    ASSERT_EQ(nested.types.size(), 1u);
    // Each of the 10000 nested ifs adds one to complexity.
    EXPECT_EQ(nested.types[0].metrics.complexity, 10000u);

    std::string parens = "class C { object o = ";
    for (int i = 0; i < 10000; ++i) parens += "(";
    parens += "x";
    for (int i = 0; i < 10000; ++i) parens += ")";
    parens += "; }";
    model::FileScan paren_scan;
    ASSERT_TRUE(testing::run_on_small_stack([&] { paren_scan = scan(parens); }));
    EXPECT_EQ(paren_scan.types.size(), 1u);

    std::string types = "class C { ";
    // 5000 nested List type arguments. The member pair reaches the innermost argument, Leaf, not
    // the outer List.
    for (int i = 0; i < 5000; ++i) types += "List<";
    types += "Leaf";
    for (int i = 0; i < 5000; ++i) types += ">";
    types += " f; }";
    model::FileScan type_scan;
    ASSERT_TRUE(testing::run_on_small_stack([&] { type_scan = scan(types); }));
    ASSERT_EQ(type_scan.types.size(), 1u);
    EXPECT_EQ(type_scan.types[0].metrics.member_types, (Pairs{{"f", "Leaf"}}));
}

// A worker thread keeps one parser for all its files. Texts that end in the middle of a construct
// (an unterminated raw or interpolated string, which the grammar's external scanner tracks, an open
// #if, a broken declaration) must leave nothing behind for the next text: the trees, and so the
// scans, are those of a new parser per text.
TEST(SourceScanner, OneParserForManyTextsGivesWhatANewParserGives) {
    // The first and the eighth texts are identical, so a repeated text is also checked. The others
    // end inside a raw string, an interpolation, an open #if or a broken declaration, or start
    // with a UTF-8 byte order mark.
    const Strings texts = {
        "namespace N { public class A : B { int M(int x) { return x > 0 ? x : -x; } } }",
        "class R { string s = \"\"\"\n  raw {",
        "class I { string s = $\"{x} and {",
        "class P {\n#if DEBUG\n void M() {}\n",
        "",
        "class Broken { void M( { if (",
        "\xEF\xBB\xBFusing System; namespace Q; record struct S(int X); delegate void D(T t);",
        "namespace N { public class A : B { int M(int x) { return x > 0 ? x : -x; } } }",
        "class S { string s = $$\"\"\"{{a}} {b}\"\"\"; string t = @\"verbatim\"\"\"; }",
    };
    auto tree_text = [](const ts::Tree& tree) {
        // ts_node_string returns a heap-allocated S-expression that the caller must free, which is
        // why it is copied and then released with std::free.
        char* s = ts_node_string(tree.root());
        std::string out = s;
        std::free(s);
        return out;
    };
    // kept is one parser reused for every text, and scanner is one SourceScanner reused for every
    // scan, both compared against fresh counterparts.
    auto kept = ts::csharp_parser();
    ASSERT_TRUE(kept.ok());
    SourceScanner scanner;
    // Twice through, in both directions, so that every text follows several others.
    for (int round = 0; round < 2; ++round) {
        for (size_t n = 0; n < texts.size(); ++n) {
            // The first round walks the texts forward and the second walks them backward, so each
            // text follows a different predecessor in each round.
            const std::string& text = texts[round == 0 ? n : texts.size() - 1 - n];
            SCOPED_TRACE(text);
            // A new parser for every text is the reference that the reused parser must match.
            auto fresh = ts::csharp_parser();
            ASSERT_TRUE(fresh.ok());
            const ts::Tree a = kept->parse(text);
            const ts::Tree b = fresh->parse(text);
            ASSERT_TRUE(a && b);
            // Equal S-expressions mean no state from an earlier, unfinished text leaked into the
            // kept parser's tree.
            EXPECT_EQ(tree_text(a), tree_text(b));
            auto reused = scanner.scan(text);
            auto once = scan_source(text);
            ASSERT_TRUE(reused.ok() && once.ok());
            // The reused scanner must return the same FileScan as a one-off scan_source call on
            // the same text.
            EXPECT_EQ(*reused, *once);
        }
    }
}

}  // namespace
}  // namespace ombrix::source_scan
