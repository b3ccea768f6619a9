/*
 * Tests templates that use one another and the two loaders that supply them. CompositionTest
 * renders named templates from an in-memory dictionary and checks inheritance, includes, imports,
 * error locations and the recursion limit. FileLoaderTest writes real files under the test data
 * folder and checks decoding, refused names and the cache. Both fixtures go through getTemplate
 * and then render, so loading, parsing and rendering errors all come out of the same helper call.
 * A new Environment is built for each test, so no cached template passes from one test to another.
 */
#include "jinja/fixture.h"

#include "support/testenv.h"

#include <QDir>
#include <QFile>
#include <QThread>

#include <filesystem>

// Template composition, loading and error locations. Expected texts are what
// Jinja2 3.1 gives for the same templates through its DictLoader.

namespace {

using jinja::Environment;

// A megabyte of the program's own frames: AddressSanitizer's, with their
// guard zones, take several times the room.
#ifdef __SANITIZE_ADDRESS__
constexpr uint STACK_OF_A_MEGABYTE = 6 * 1024 * 1024;
#else
constexpr uint STACK_OF_A_MEGABYTE = 1024 * 1024;
#endif

// The templates refer to each other by these keys. The names missing.txt, nope.txt, nada.txt and
// no_such.txt have to stay absent, since tests rely on their not being found.
QHash<QString, QString> compositionTemplates()
{
    return {
        {"base.html", "<title>{% block title %}Base{% endblock %}</title>\n"
                      "<body>{% block body %}base body{% endblock %}</body>\n"
                      "{% block footer required %}{% endblock %}"},
        {"child.html", "before{% extends \"base.html\" %}ignored{% set shared = \"S\" %}"
                       "{% block title %}Child - {{ super() }}{% endblock %}"
                       "{% block footer %}[{{ shared }}]{% endblock %}"},
        {"grandchild.html", "{% extends \"child.html\" %}{% block title %}GC / {{ super() }}"
                            "{% endblock %}{% block body %}{{ self.title() }}!{% endblock %}"},
        {"scoped.html", "{% for w in words %}{% block item scoped %}<{{ w }}>{% endblock %}"
                        "{% endfor %}|{% for w in words %}{% block plain %}[{{ w }}]"
                        "{% endblock %}{% endfor %}"},
        {"partial.txt", "P({{ who }}{{ loopvar }})"},
        {"inc.txt", "{% set who = \"Jan\" %}{% for loopvar in [1] %}{% include \"partial.txt\" %}"
                    "{% endfor %}|{% include \"partial.txt\" without context %}|"
                    "{% include \"missing.txt\" ignore missing %}|"
                    "{% include [\"missing.txt\", \"partial.txt\"] %}"},
        {"macros.txt", "{% macro money(x) %}{{ \"%.2f\"|format(x) }} zł{% endmacro %}"
                       "{% set unit = \"szt.\" %}{% set _hidden = 1 %}"
                       "{% macro uses_ctx() %}{{ who }}{% endmacro %}"},
        {"imp.txt", "{% set who = \"Jan\" %}{% import \"macros.txt\" as m %}{{ m.money(2.5) }} "
                    "{{ m.unit }} [{{ m._hidden }}] [{{ m.uses_ctx() }}]|"
                    "{% from \"macros.txt\" import money as mon, unit %}{{ mon(1) }}{{ unit }}|"
                    "{% from \"macros.txt\" import uses_ctx with context %}{{ uses_ctx() }}"},
        {"badimp.txt", "{% from \"macros.txt\" import nothing_here %}{{ nothing_here }}"},
        {"only_base.html", "{% extends \"base.html\" %}"},
        {"twice.html", "{% extends \"base.html\" %}{% extends \"base.html\" %}"},
        {"syntaxerr.txt", "line1\nline2 {{ oops(\n"},
        {"includes_bad.txt", "a\n{% include \"syntaxerr.txt\" %}"},
        {"runtimeerr.txt", "ok\n\n{{ 1 // 0 }}"},
        {"macroerr.txt", "{% macro boom() %}\n{{ undefined_name.x }}{% endmacro %}"},
        {"callsmacro.txt", "{% import \"macroerr.txt\" as e %}\n\n{{ e.boom() }}"},
        {"loop.txt", "{% include \"loop.txt\" %}"},
        {"recmacro.txt", "{% macro r(n) %}{{ r(n + 1) }}{% endmacro %}{{ r(0) }}"},
        {"cycle_a.txt", "{% extends \"cycle_b.txt\" %}"},
        {"cycle_b.txt", "{% extends \"cycle_a.txt\" %}"},
        {"loop_partial.txt", "[{{ who }}|{{ item }}|{{ inner }}|{{ loop }}|{{ loop is defined }}]"},
        {"inc_loop.txt",
         "{% set who = 'Jan' %}{% for item in [1, 2] %}{% set inner = 'i' %}"
         "{% include 'loop_partial.txt' %}{% endfor %}|{% with item = 'w' %}"
         "{% include 'loop_partial.txt' %}{% endwith %}|{% macro m(item) %}"
         "{% include 'loop_partial.txt' %}{% endmacro %}{{ m('m') }}|{% for item in [3] %}"
         "{% for inner in [4] %}{% include 'loop_partial.txt' %}{% endfor %}{% endfor %}"},
        {"uses_loop.txt", "{{ loop.index }}"},
        {"inc_uses_loop.txt", "{% for x in [1] %}{% include 'uses_loop.txt' %}{% endfor %}"},
        {"inc_missing.txt", "{% include 'nope.txt' %}"},
        {"inc_one_missing.txt", "{% include ['nope.txt'] %}"},
        {"inc_all_missing.txt", "{% include ['nope.txt', 'nada.txt'] %}"},
        {"inc_empty_list.txt", "{% include [] %}"},
        {"ext_missing.txt", "{% extends 'nope.txt' %}"},
        {"imp_missing.txt", "{% from 'nope.txt' import x %}"},
        {"inc_ignored.txt",
         "{% include [] ignore missing %}{% include ['nope.txt'] ignore missing %}ok"},
    };
}

// Holds one Environment over the dictionary above. Tests name a template and compare either its
// output or the error it raises.
class CompositionTest : public ::testing::Test {
protected:
    CompositionTest()
        : env(std::make_unique<jinja::DictLoader>(compositionTemplates()))
    {
    }

    // Passes only words, as the list a, b. Other names the templates read, such as who, have to be
    // set by a template or they are undefined.
    QString render(const QString& name) const
    {
        jinja::Dict vars;
        vars.insert(QStringLiteral("words"), jinja::Value::list({"a", "b"}));
        return env.getTemplate(name)->render(vars);
    }

    // The error rendering `name` raises.
    template <typename Error> Error failure(const QString& name) const
    {
        // Catches Error and the types derived from it. An exception of another type leaves the
        // helper and fails the test, so choosing Error also checks the kind of failure. The error
        // is returned by value because the caught object ends with the handler.
        try {
            render(name);
        } catch (const Error& error) {
            return error;
        }
        // A render that succeeds is recorded as a failure, and an empty error is returned so that
        // the caller's comparisons still have an object to work on.
        ADD_FAILURE() << "rendering " << name.toStdString() << " did not fail as expected";
        return Error(QString());
    }

    Environment env;
};

TEST_F(CompositionTest, ExtendsRendersParentWithChildBlocksAndSuper)
{
    // Text before the extends tag is printed and text after it is dropped, but the set after it
    // still runs, so the footer block can print S. super() goes up one level at a time: Base, then
    // Child - Base, then GC / Child - Base. self.title() in the body starts from the most derived
    // title block.
    EXPECT_EQ(render("child.html"),
              "before<title>Child - Base</title>\n<body>base body</body>\n[S]");
    EXPECT_EQ(render("grandchild.html"),
              "before<title>GC / Child - Base</title>\n<body>GC / Child - Base!</body>\n[S]");
}

TEST_F(CompositionTest, OnlyScopedBlocksSeeTheEnclosingLoop)
{
    // Both loops run over a and b. The block marked scoped prints <a><b>, while in the plain block
    // w is undefined and prints as an empty text, giving [][].
    EXPECT_EQ(render("scoped.html"), "<a><b>|[][]");
}

TEST_F(CompositionTest, IncludeSeesTheCurrentVariablesUnlessWithoutContext)
{
    // The four parts are an include that sees who and loopvar, one without context that sees
    // neither, a missing one that is ignored, and a list of which the first existing name is
    // taken. The last stands outside the loop, so loopvar is empty again.
    EXPECT_EQ(render("inc.txt"), "P(Jan1)|P()||P(Jan)");
}

TEST_F(CompositionTest, IncludeInALoopSeesTheLoopVariablesButNotLoop)
{
    // The fields are who, item, inner, loop and whether loop is defined. inner is set only inside
    // the first and the last loop, so the with and macro parts leave it empty. In the macro, item
    // is the argument 'm'.
    EXPECT_EQ(render("inc_loop.txt"), "[Jan|1|i||False][Jan|2|i||False]|[Jan|w|||False]|"
                                      "[Jan|m|||False]|[Jan|3|4||False]");
    // Printing an undefined name gives an empty text, but reading an attribute of it raises an
    // error. The error names the included template, where loop.index stands, and not the one with
    // the loop.
    const auto error = failure<jinja::UndefinedError>("inc_uses_loop.txt");
    EXPECT_EQ(error.message(), "'loop' is undefined");
    EXPECT_EQ(error.templateName(), "uses_loop.txt");
}

TEST_F(CompositionTest, MissingTemplatesAreNamedAsJinja2NamesThem)
{
    // A single name is reported bare, whether it came from include, extends or import. A list gets
    // a sentence that names all its entries, even when it holds only one, and an empty list has a
    // message of its own.
    const struct {
        const char* render;
        const char* message;
    } cases[] = {
        {"inc_missing.txt", "nope.txt"},
        {"ext_missing.txt", "nope.txt"},
        {"imp_missing.txt", "nope.txt"},
        {"inc_one_missing.txt", "none of the templates given were found: nope.txt"},
        {"inc_all_missing.txt", "none of the templates given were found: nope.txt, nada.txt"},
        {"inc_empty_list.txt", "Tried to select from an empty list of templates."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.render);
        EXPECT_EQ(failure<jinja::TemplateNotFound>(c.render).message(), c.message);
    }
    // "ignore missing" covers an empty list as well as names that don't exist.
    EXPECT_EQ(render("inc_ignored.txt"), "ok");
}

TEST_F(CompositionTest, ImportGivesMacrosAndVariablesWithoutContextByDefault)
{
    // A name that begins with an underscore isn't exported, so m._hidden is empty. uses_ctx finds
    // who only when imported with context, hence [] in the first part and Jan in the last. mon(1)
    // and unit stand side by side, giving "1.00 złszt.".
    EXPECT_EQ(render("imp.txt"), QString::fromUtf8("2.50 zł szt. [] []|1.00 złszt.|Jan"));
    // Importing a name the template lacks is no error in itself: the name becomes undefined and
    // prints as an empty text.
    EXPECT_EQ(render("badimp.txt"), "");
}

TEST_F(CompositionTest, StructuralErrors)
{
    // The error belongs to the template that declares the required block, so base.html is named
    // although only_base.html was rendered.
    const auto required = failure<jinja::TemplateRuntimeError>("only_base.html");
    EXPECT_EQ(required.message(), "Required block 'footer' not found");
    EXPECT_EQ(required.templateName(), "base.html");
    EXPECT_EQ(required.line(), 3);
    EXPECT_EQ(failure<jinja::TemplateRuntimeError>("twice.html").message(),
              "extended multiple times");
    const auto missing = failure<jinja::TemplateNotFound>("no_such.txt");
    EXPECT_EQ(missing.message(), "no_such.txt");
}

TEST_F(CompositionTest, ErrorsNameTheTemplateAndLineWhereTheyHappen)
{
    struct Expected {
        const char* render;
        const char* templateName;
        int line;
        const char* message;
    };
    const Expected cases[] = {
        {"syntaxerr.txt", "syntaxerr.txt", 2, "unexpected 'end of template'"},
        {"includes_bad.txt", "syntaxerr.txt", 2, "unexpected 'end of template'"},
        {"runtimeerr.txt", "runtimeerr.txt", 3, "integer division or modulo by zero"},
        {"callsmacro.txt", "macroerr.txt", 2, "'undefined_name' is undefined"},
    };
    for (const Expected& c : cases) {
        SCOPED_TRACE(c.render);
        // The rows raise different kinds of error, so the common base type is caught here.
        const auto error = failure<jinja::TemplateError>(c.render);
        EXPECT_EQ(error.templateName(), c.templateName);
        EXPECT_EQ(error.line(), c.line);
        EXPECT_EQ(error.message(), c.message);
        EXPECT_EQ(std::string(error.what()), QStringLiteral("%1, line %2: %3")
                                                 .arg(c.templateName)
                                                 .arg(c.line)
                                                 .arg(c.message)
                                                 .toStdString());
    }
}

TEST_F(CompositionTest, RunawayRecursionIsAnErrorNotACrash)
{
    // Three ways to recurse without end: a template that includes itself, a macro that calls
    // itself and two templates that extend each other. All of them have to end in the same
    // message.
    for (const char* name : {"loop.txt", "recmacro.txt", "cycle_a.txt"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(failure<jinja::TemplateRuntimeError>(name).message(),
                  "maximum recursion depth exceeded");
    }
}

// The depth bound must hold on the smallest stack the program may render
// on: a Windows thread's default of one megabyte.
TEST_F(CompositionTest, RecursionBoundFitsInOneMegabyteStack)
{
    // Every macro level passes through a for, an if, a with and a filtered, joined expression, so
    // one level takes far more native stack than in recmacro.txt. The limit counts levels, not
    // bytes, which is why a costly level is the one to measure. n grows by one per call and
    // nothing stops it but the limit.
    const auto tmpl = env.fromString(QStringLiteral(
        "{% macro r(n) %}{% for i in [n] %}{% if true %}{% with m = i + 1 %}"
        "{{ r(m)|upper ~ (n * 2)|string }}{% endwith %}{% endif %}{% endfor %}{% endmacro %}"
        "{{ r(0) }}"));
    QString message;
    QThread* thread = QThread::create([&] {
        // The exception has to be caught inside the thread, because one that left the thread's
        // function would end the whole program. Only its message is carried out.
        try {
            tmpl->render();
        } catch (const jinja::TemplateError& error) {
            message = error.message();
        }
    });
    // The stack size takes effect only when set before start().
    thread->setStackSize(STACK_OF_A_MEGABYTE);
    thread->start();
    // The thread writes message, so it is compared only after wait() has reported the end of the
    // thread.
    ASSERT_TRUE(thread->wait(30000));
    delete thread;
    EXPECT_EQ(message, "maximum recursion depth exceeded");
}

TEST(ParserTest, DeepNestingIsASyntaxError)
{
    const Environment env;
    // Five hundred brackets have to be refused while parsing, as a parser that calls itself for
    // each bracket would otherwise use up the stack. Twenty must still work, which keeps the limit
    // from being set too low for ordinary expressions.
    const QString deep =
        QStringLiteral("{{ ") + QString(500, '(') + "1" + QString(500, ')') + " }}";
    try {
        env.fromString(deep);
        FAIL() << "no error";
    } catch (const jinja::TemplateSyntaxError& error) {
        EXPECT_EQ(error.message(), "template nesting too deep");
    }
    const QString fine = QStringLiteral("{{ ") + QString(20, '(') + "1" + QString(20, ')') + " }}";
    EXPECT_EQ(env.fromString(fine)->render(), "1");
}

// Gives each test a template folder below the test data folder, and an Environment that reads from
// it. Files are written through write() and rendered by their name relative to that folder.
class FileLoaderTest : public ::testing::Test {
protected:
    // The loader takes folder, so folder has to be declared before env: members are initialised in
    // the order of their declaration. The sub folder is created afterwards in the body, along with
    // the template folder if that is not there yet.
    FileLoaderTest()
        : folder(testenv::dataDir() + "/templates")
        , env(std::make_unique<jinja::FileSystemLoader>(folder))
    {
        QDir().mkpath(folder + "/sub");
    }

    void write(const QString& name, const QByteArray& bytes) const
    {
        testenv::writeFile(folder + "/" + name, bytes);
    }

    QString render(const QString& name) const { return env.getTemplate(name)->render(); }

    QString folder;
    Environment env;
};

TEST_F(FileLoaderTest, ReadsUtf8KeepsByteOrderMarkAndNormalisesLineEnds)
{
    // The literal is split after the byte order mark because B is a hexadecimal digit and would be
    // read as part of the \xbf escape.
    write("bom.txt", "\xef\xbb\xbf"
                     "BOM {{ 1 }}\r\nline\r\n");
    // A lone \r is a line end too. Of the two final newlines only one is dropped.
    write("sub/s.txt", "zażółć {{ 'gęślą' }}\rjaźń\n\n");
    EXPECT_EQ(render("bom.txt"), QChar(0xfeff) + QStringLiteral("BOM 1\nline"));
    EXPECT_EQ(render("sub/s.txt"), QString::fromUtf8("zażółć gęślą\njaźń\n"));
    // A dot segment and a doubled slash are left out of the name, so this finds the same file.
    EXPECT_EQ(render("./sub//s.txt"), QString::fromUtf8("zażółć gęślą\njaźń\n"));
}

TEST_F(FileLoaderTest, RefusesNamesThatLeaveTheFolder)
{
    // This file exists, so "sub/../inside.txt" and the other spellings of it are refused for their
    // form and not because nothing is there.
    write("inside.txt", "in");
    testenv::writeFile(testenv::dataDir() + "/outside.txt", "secret");
    // A name with a ".." segment is refused even where it would lead back into the folder.
    // Absolute paths, backslashes and drive letters are refused too, and so are a folder and the
    // empty name, which are no files.
    for (const QString& name :
         {QStringLiteral("../outside.txt"), QStringLiteral("sub/../../outside.txt"),
          QStringLiteral("sub/../inside.txt"), testenv::dataDir() + "/outside.txt",
          QStringLiteral("/inside.txt"), QStringLiteral("sub\\..\\inside.txt"),
          QStringLiteral("C:inside.txt"), QStringLiteral("sub"), QString()}) {
        SCOPED_TRACE(name.toStdString());
        try {
            render(name);
            ADD_FAILURE() << "no error";
        } catch (const jinja::TemplateNotFound& error) {
            EXPECT_EQ(error.message(), name); // the name alone, as Jinja2 words it
        }
    }
    // The same rule has to hold for a name that comes from an include tag rather than from the
    // program.
    const auto tmpl = env.fromString(QStringLiteral("{% include '../outside.txt' %}"));
    EXPECT_THROW(tmpl->render(), jinja::TemplateNotFound);
}

TEST_F(FileLoaderTest, InvalidUtf8IsAnError)
{
    // In UTF-8 the byte b1 can only continue a character, so a text can't begin with it.
    write("latin2.txt", "\xb1\xea");
    EXPECT_THROW(render("latin2.txt"), jinja::TemplateError);
}

TEST_F(FileLoaderTest, CacheNoticesARewriteWithTheSameSizeAndSecond)
{
    write("t.txt", "one {{ 1 }}");
    const auto first = env.getTemplate("t.txt");
    // Compares the two template handles, not their text: an unchanged file has to give the very
    // object parsed before.
    EXPECT_EQ(env.getTemplate("t.txt"), first) << "an unchanged file is not parsed again";
    const auto path = std::filesystem::path((folder + "/t.txt").toStdString());
    const auto stamp = std::filesystem::last_write_time(path);

    write("t.txt", "two {{ 2 }}");
    // Both texts are eleven characters long and the new stamp is one nanosecond later, so only a
    // comparison at full time precision notices the change. The stamp is set by hand because the
    // write itself would leave a much later one.
    std::filesystem::last_write_time(path, stamp + std::chrono::nanoseconds(1));
    EXPECT_EQ(render("t.txt"), "two 2");

    write("t.txt", "three {{ 3 }}");
    // The opposite case: the stamp equals the one already cached, and only the size differs,
    // thirteen characters against eleven.
    std::filesystem::last_write_time(path, stamp + std::chrono::nanoseconds(1));
    EXPECT_EQ(render("t.txt"), "three 3") << "same time stamp, different size";
}

TEST_F(FileLoaderTest, DeletedTemplateIsNotServedFromTheCache)
{
    write("gone.txt", "here");
    EXPECT_EQ(render("gone.txt"), "here");
    // The parsed template is still in the cache here, so the next lookup has to check that the
    // file exists before using it.
    QFile::remove(folder + "/gone.txt");
    EXPECT_THROW(render("gone.txt"), jinja::TemplateNotFound);
}

} // namespace
