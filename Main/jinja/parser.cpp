/*
 * Turns template source into a checked syntax tree by recursive descent. The constructor splits
 * the source into tokens, run() reads them through subparse(), which collects text, printed
 * expressions and statements, and the statement parsers call back into it for their bodies;
 * expressions go down a chain of methods, one for each level of precedence, from parseCondexpr()
 * to parsePrimary(). They share one cursor that moves forward only, a nesting counter, stacks of
 * open tags and expected end tags for error messages, and a stack of signatures that notes which
 * macros use caller, varargs or kwargs. A syntax error is thrown and ends the whole parse, so
 * those stacks need no repair on failure. parse() checks the finished tree before handing it out.
 */
#include "Main/jinja/parser.h"

#include "Main/jinja/errors.h"
#include "Main/jinja/lexer.h"
#include "Main/jinja/pystr.h"
#include "Main/jinja/treecheck.h"

#include "Main/pycompat.h"

#include <QStringList>

namespace jinja {

namespace {

using namespace ast;

// Deeper nesting than this is no template anyone writes; refusing it keeps
// the recursive parser (and later the renderer) far from the stack's end.
constexpr int maxNesting = 100;

// The words that may open a statement. Each needs its branch in dispatchStatement(), where a word
// without one would be parsed as a filter block. End tags are left out on purpose, so a stray
// endif is reported as an unknown tag.
const QStringList statementKeywords{
    QStringLiteral("for"),     QStringLiteral("if"),     QStringLiteral("block"),
    QStringLiteral("extends"), QStringLiteral("print"),  QStringLiteral("macro"),
    QStringLiteral("include"), QStringLiteral("from"),   QStringLiteral("import"),
    QStringLiteral("set"),     QStringLiteral("with"),   QStringLiteral("autoescape"),
    QStringLiteral("call"),    QStringLiteral("filter"),
};

// Names in messages are quoted as Python's repr quotes them.
QString quoted(const QString& text)
{
    return pystr::repr(text);
}

ExprPtr makeConst(int line, Value v)
{
    return std::make_unique<Const>(line, std::move(v));
}

class Parser {
public:
    // Reading the tokens comes first, so an error there is thrown before parsing starts. The
    // module already exists when the body runs, as its member initializer comes before it.
    Parser(const QString& source, const QString& name)
        : tokens(tokenize(source, name))
        , name(name)
    {
        module->name = name;
    }

    // Can be called once only: it moves the module out, and later statements would have nowhere to
    // register their blocks.
    std::unique_ptr<Module> run()
    {
        module->body = subparse(nullptr);
        return std::move(module);
    }

private:
    // --- token stream -------------------------------------------------------

    const Token& current() const { return tokens[at]; }
    // Looks one token ahead without moving; at the end it gives the last token again instead of
    // reading past it.
    const Token& look() const { return tokens[std::min(at + 1, tokens.size() - 1)]; }
    // Returns the current token and steps on, but stays on the last one, so repeated calls at the
    // end are harmless. The reference stays valid while parsing goes on because the token vector
    // is not changed after construction; many methods keep such references.
    const Token& next()
    {
        const Token& t = tokens[at];
        if (at + 1 < tokens.size())
            ++at;
        return t;
    }
    // Takes an optional token: true means it was consumed, false that the cursor has not moved.
    bool skipIf(TokenType type)
    {
        if (!current().is(type))
            return false;
        next();
        return true;
    }
    bool skipIfName(QLatin1String word)
    {
        if (!current().isName(word))
            return false;
        next();
        return true;
    }

    // A line of 0 means the current token's line. Callers that have already read on pass the line
    // where the construct began.
    [[noreturn]] void fail(const QString& message, int line = 0) const
    {
        throw TemplateSyntaxError(message, name, line > 0 ? line : current().line);
    }

    // Running out of template gets its own wording, since there is no real token to name as the
    // one found.
    [[noreturn]] void failExpected(const QString& expected) const
    {
        if (current().is(TokenType::Eof))
            fail(QStringLiteral("unexpected end of template, expected %1.").arg(quoted(expected)));
        fail(QStringLiteral("expected token %1, got %2")
                 .arg(quoted(expected), quoted(describe(current()))));
    }

    // Returns the consumed token, so callers can take its text, line or hash in the same step.
    const Token& expect(TokenType type)
    {
        if (!current().is(type))
            failExpected(describe(type));
        return next();
    }

    const Token& expectName(QLatin1String word)
    {
        if (!current().isName(word))
            failExpected(word);
        return next();
    }

    // --- nesting bounds ------------------------------------------------------

    class Nesting {
    public:
        // Counts one level for as long as the object lives, and refuses level 101. Expressions use
        // several levels at a time: parseExpression(), parseUnary() and parsePrimary() each take
        // one, so a pair of parentheses costs 3. A printed constant needs 3, with 32 pairs around
        // it 99, and with 33 it is refused.
        explicit Nesting(Parser& parser)
            : parser(parser)
        {
            if (++parser.depth > maxNesting)
                parser.fail(QStringLiteral("template nesting too deep"));
        }
        ~Nesting() { --parser.depth; }
        // A copy would lower the counter twice for one raise.
        Nesting(const Nesting&) = delete;
        Nesting& operator=(const Nesting&) = delete;

    private:
        Parser& parser;
    };

    // --- statements ----------------------------------------------------------

    bool atEndToken(const QStringList* endTokens) const
    {
        // Only names can be end tags, and with no list given, as at the top level, nothing ends
        // the body but the end of the template.
        return endTokens && current().is(TokenType::Name) && endTokens->contains(current().text);
    }

    // Reads a body up to one of the given end tags and stops with the tag's name still current, so
    // that the caller can see which one it was. It also returns at the end of the template, which
    // parseStatements() then reports.
    Body subparse(const QStringList* endTokens)
    {
        Body body;
        if (endTokens)
            endTokenStack.push_back(*endTokens);
        while (!current().is(TokenType::Eof)) {
            const Token& token = current();
            if (token.is(TokenType::Data)) {
                body.push_back(std::make_unique<Text>(token.line, token.text));
                next();
            } else if (token.is(TokenType::VariableBegin)) {
                next();
                // Goes through parseTuple() so that a printed 1, 2 without parentheses is a tuple,
                // and so that an empty pair of braces is refused.
                ExprPtr expr = parseTuple(false, true, {}, false);
                body.push_back(std::make_unique<Print>(expr->line, std::move(expr)));
                expect(TokenType::VariableEnd);
            } else {
                next();
                // End tags have to be tested before parseStatement(), which knows only opening
                // words and would call them unknown.
                if (atEndToken(endTokens)) {
                    endTokenStack.pop_back();
                    return body;
                }
                body.push_back(parseStatement());
                // Each statement parser stops at the end of its last tag, and this one check
                // covers them all; leftover words in a tag are refused here.
                expect(TokenType::BlockEnd);
            }
        }
        // Reached only when the template ended too early. The entry is removed here all the same,
        // which is why failEof() gets the expected tags passed to it again.
        if (endTokens)
            endTokenStack.pop_back();
        return body;
    }

    // Reads what follows a statement's opening tag: an optional colon, the tag's end, then the
    // body. With dropNeedle the end tag's name is consumed; without it the name stays current, for
    // callers that must tell else from the real end.
    Body parseStatements(const QStringList& endTokens, bool dropNeedle)
    {
        skipIf(TokenType::Colon);
        expect(TokenType::BlockEnd);
        Body body = subparse(&endTokens);
        if (current().is(TokenType::Eof))
            failEof(&endTokens);
        if (dropNeedle)
            next();
        return body;
    }

    // Gives text such as 'elif' or 'else' or 'endif' for the messages below.
    QString describeEndTokens(const QStringList& tokens) const
    {
        QStringList quotedNames;
        for (const QString& t : tokens)
            quotedNames.append(quoted(t));
        return quotedNames.join(QLatin1String(" or "));
    }

    // Builds the message for an unknown tag, or for an early end of the template when tag is null.
    // For an endfor inside an open if inside a for, the innermost list wants elif, else or endif,
    // but the outer one contains endfor; so the message speaks of a nesting mistake and names the
    // if as the block to close.
    [[noreturn]] void failUnknownOrEof(const QString* tag, const QStringList* extra, int line) const
    {
        // Works on a copy, so that the extra tags can be added as the innermost entry.
        std::vector<QStringList> stack = endTokenStack;
        if (extra)
            stack.push_back(*extra);
        QStringList message{tag ? QStringLiteral("Encountered unknown tag %1.").arg(quoted(*tag))
                                : QStringLiteral("Unexpected end of template.")};
        if (!stack.empty()) {
            const QString looking = describeEndTokens(stack.back());
            bool expected = false;
            // All open levels are searched, not just the innermost, because a match further out is
            // what shows wrong nesting.
            for (const QStringList& tokens : stack)
                expected = expected || (tag && tokens.contains(*tag));
            if (expected) {
                message.append(QStringLiteral("You probably made a nesting mistake. Jinja is "
                                              "expecting this tag, but currently looking for %1.")
                                   .arg(looking));
            } else {
                message.append(
                    QStringLiteral("Jinja was looking for the following tags: %1.").arg(looking));
            }
        }
        if (!tagStack.empty()) {
            message.append(QStringLiteral("The innermost block that needs to be closed is %1.")
                               .arg(quoted(tagStack.back())));
        }
        fail(message.join(QLatin1Char(' ')), line);
    }

    [[noreturn]] void failEof(const QStringList* endTokens) const
    {
        failUnknownOrEof(nullptr, endTokens, current().line);
    }

    StmtPtr parseStatement()
    {
        const Nesting nesting(*this);
        const Token& token = current();
        if (!token.is(TokenType::Name))
            fail(QStringLiteral("tag name expected"));
        // Has to come before the push below, otherwise an unknown tag would be named as the
        // innermost open block.
        if (!statementKeywords.contains(token.text))
            failUnknownOrEof(&token.text, nullptr, token.line);
        tagStack.push_back(token.text);
        StmtPtr stmt = dispatchStatement(token.text);
        tagStack.pop_back();
        return stmt;
    }

    // The keyword is still the current token here, and each branch consumes it itself to get the
    // line. The keyword must be in statementKeywords, as the last return takes whatever is left to
    // be a filter block.
    StmtPtr dispatchStatement(const QString& keyword)
    {
        if (keyword == QLatin1String("for"))
            return parseFor();
        if (keyword == QLatin1String("if"))
            return parseIf();
        if (keyword == QLatin1String("block"))
            return parseBlock();
        if (keyword == QLatin1String("extends")) {
            const int line = next().line;
            return std::make_unique<Extends>(line, parseExpression());
        }
        if (keyword == QLatin1String("print"))
            return parsePrint();
        if (keyword == QLatin1String("macro"))
            return parseMacro();
        if (keyword == QLatin1String("include"))
            return parseInclude();
        if (keyword == QLatin1String("from"))
            return parseFrom();
        if (keyword == QLatin1String("import"))
            return parseImport();
        if (keyword == QLatin1String("set"))
            return parseSet();
        if (keyword == QLatin1String("with"))
            return parseWith();
        if (keyword == QLatin1String("autoescape"))
            return parseAutoescape();
        if (keyword == QLatin1String("call"))
            return parseCallBlock();
        return parseFilterBlock();
    }

    StmtPtr parseFor()
    {
        auto node = std::make_unique<For>(expectName(QLatin1String("for")).line);
        // The word in is passed as an end, so that a trailing comma works: "for a, in pairs"
        // unpacks one-item tuples.
        node->target = parseAssignTarget(true, false, {QStringLiteral("in")}, false);
        expectName(QLatin1String("in"));
        // Conditional expressions are switched off here. In "for x in xs if x" the if would
        // otherwise be read as part of the iterable instead of as the loop's filter.
        node->iterable = parseTuple(false, false, {QStringLiteral("recursive")}, false);
        if (skipIfName(QLatin1String("if")))
            node->filter = parseExpression();
        node->recursive = skipIfName(QLatin1String("recursive"));
        node->body = parseStatements({QStringLiteral("endfor"), QStringLiteral("else")}, false);
        // The body stopped at endfor or else, and next() consumes whichever it was. After an else
        // a second body follows, which only endfor can close.
        if (next().text != QLatin1String("endfor"))
            node->otherwise = parseStatements({QStringLiteral("endfor")}, true);
        return node;
    }

    StmtPtr parseIf()
    {
        auto node = std::make_unique<If>(expectName(QLatin1String("if")).line);
        // One round for each condition: elif goes round again, else reads a last body up to endif,
        // and a plain endif has just been consumed and ends the loop.
        while (true) {
            ExprPtr test = parseTuple(false, false, {}, false);
            Body body = parseStatements(
                {QStringLiteral("elif"), QStringLiteral("else"), QStringLiteral("endif")}, false);
            // Branches are kept in source order, each condition with its own body.
            node->branches.emplace_back(std::move(test), std::move(body));
            const Token& token = next();
            if (token.isName(QLatin1String("elif")))
                continue;
            if (token.isName(QLatin1String("else")))
                node->otherwise = parseStatements({QStringLiteral("endif")}, true);
            break;
        }
        return node;
    }

    StmtPtr parseBlock()
    {
        auto node = std::make_unique<Block>(next().line);
        node->name = expect(TokenType::Name).text;
        node->scoped = skipIfName(QLatin1String("scoped"));
        node->required = skipIfName(QLatin1String("required"));
        // Catches a name such as my-block, which arrives as the name my followed by a minus, and
        // explains it better than a missing tag end would.
        if (current().is(TokenType::Sub)) {
            fail(QStringLiteral("Block names in Jinja have to be valid Python identifiers and may "
                                "not contain hyphens, use an underscore instead."));
        }
        usage.push_back(nullptr); // names inside a block are not the enclosing macro's
        node->body = parseStatements({QStringLiteral("endblock")}, true);
        usage.pop_back();
        // Can be tested only now that the body has been read.
        if (node->required && !onlyWhitespace(node->body))
            fail(QStringLiteral("Required blocks can only contain comments or whitespace"));
        // The name may be repeated after endblock. A different name is left in place, and
        // subparse() then fails on it because it expects the tag's end.
        if (current().is(TokenType::Name) && current().text == node->name)
            next();
        // Blocks share one set of names in the whole module, however deeply they are nested. The
        // check comes after the body, so inner blocks are registered before the one around them.
        if (module->blocks.contains(node->name))
            fail(QStringLiteral("block %1 defined twice").arg(quoted(node->name)), node->line);
        // The map only points to the block. The node itself is owned by the body it is returned
        // to, and moving the owning pointer there does not change its address.
        module->blocks.insert(node->name, node.get());
        return node;
    }

    // An empty body passes too; one statement or printed expression is enough to fail, even if it
    // would print nothing.
    static bool onlyWhitespace(const Body& body)
    {
        for (const StmtPtr& stmt : body) {
            if (stmt->kind != Stmt::Kind::Text)
                return false;
            const QString& text = static_cast<const Text&>(*stmt).text;
            if (!std::all_of(text.begin(), text.end(), pycompat::is_space))
                return false;
        }
        return true;
    }

    StmtPtr parsePrint()
    {
        const int line = next().line;
        auto concat = std::vector<ExprPtr>();
        // Commas must stand between expressions. After a trailing one parseExpression() meets the
        // end of the tag and fails.
        while (!current().is(TokenType::BlockEnd)) {
            if (!concat.empty())
                expect(TokenType::Comma);
            concat.push_back(parseExpression());
        }
        if (concat.size() == 1)
            return std::make_unique<Print>(line, std::move(concat.front()));
        // Several expressions print one after the other.
        auto joined = std::make_unique<Concat>(line);
        // Also reached with no expressions at all, which gives a join of zero items.
        joined->items = std::move(concat);
        return std::make_unique<Print>(line, std::move(joined));
    }

    // Reads an optional "with context" or "without context". Without both words nothing is
    // consumed and withContext keeps the value it came with, so the node's own default stays in
    // force.
    bool parseContext(bool& withContext)
    {
        if ((current().isName(QLatin1String("with")) ||
             current().isName(QLatin1String("without"))) &&
            look().isName(QLatin1String("context"))) {
            withContext = next().text == QLatin1String("with");
            next();
            return true;
        }
        return false;
    }

    StmtPtr parseInclude()
    {
        auto node = std::make_unique<Include>(next().line);
        node->templateName = parseExpression();
        // Both words are looked for before either is consumed. They have to come before the
        // context words, since those are tried last.
        if (current().isName(QLatin1String("ignore")) && look().isName(QLatin1String("missing"))) {
            node->ignoreMissing = true;
            next();
            next();
        }
        parseContext(node->withContext);
        return node;
    }

    StmtPtr parseImport()
    {
        auto node = std::make_unique<Import>(next().line);
        node->templateName = parseExpression();
        expectName(QLatin1String("as"));
        // Takes a single name, as the imported module is bound to just one variable.
        node->target = parseAssignTarget(true, true, {}, false).name;
        parseContext(node->withContext);
        return node;
    }

    StmtPtr parseFrom()
    {
        auto node = std::make_unique<FromImport>(next().line);
        node->templateName = parseExpression();
        expectName(QLatin1String("import"));
        while (true) {
            if (!node->names.empty())
                expect(TokenType::Comma);
            if (!current().is(TokenType::Name)) {
                expect(TokenType::Name);
                continue;
            }
            // Tried before a name is read, so that "import a, with context" ends the list after
            // the comma instead of importing something called with.
            if (parseContext(node->withContext))
                break;
            const Target target = parseAssignTarget(true, true, {}, false);
            // Tests the name in the imported template, before any alias, so "_x as x" is refused
            // as well.
            if (target.name.startsWith(QLatin1Char('_')))
                fail(QStringLiteral("names starting with an underline can not be imported"),
                     target.line);
            // Without as, the name is bound under itself, so each pair is complete.
            QString alias = target.name;
            if (skipIfName(QLatin1String("as")))
                alias = parseAssignTarget(true, true, {}, false).name;
            node->names.emplace_back(target.name, alias);
            if (parseContext(node->withContext) || !current().is(TokenType::Comma))
                break;
        }
        return node;
    }

    // Reads the parameters in parentheses. The defaults belong to the last parameters: for (a,
    // b=1, c=2) there are 3 params and 2 defaults, so the first default is that of b. This holds
    // because a parameter without a default is refused once one has been seen.
    void parseSignature(Signature& signature)
    {
        expect(TokenType::LParen);
        while (!current().is(TokenType::RParen)) {
            if (!signature.params.empty())
                expect(TokenType::Comma);
            const Target param = parseAssignTarget(true, true, {}, false);
            if (skipIf(TokenType::Assign))
                signature.defaults.push_back(parseExpression());
            else if (!signature.defaults.empty())
                fail(QStringLiteral("non-default argument follows default argument"));
            signature.params.push_back(param.name);
            // Remembers whether one of the three special names is an ordinary parameter here,
            // apart from the uses flags that noteUse() sets while the body is read.
            signature.declaresCaller =
                signature.declaresCaller || param.name == QLatin1String("caller");
            signature.declaresVarargs =
                signature.declaresVarargs || param.name == QLatin1String("varargs");
            signature.declaresKwargs =
                signature.declaresKwargs || param.name == QLatin1String("kwargs");
        }
        expect(TokenType::RParen);
    }

    // The signature is on the usage stack only while its body is read. Defaults and a call block's
    // own call are parsed earlier, so a caller in them counts for the macro outside.
    void parseSignatureBody(Signature& signature, QLatin1String endTag)
    {
        usage.push_back(&signature);
        signature.body = parseStatements({QString(endTag)}, true);
        usage.pop_back();
    }

    // The signature lives inside the heap node, so the pointer kept during the body stays valid.
    StmtPtr parseMacro()
    {
        auto node = std::make_unique<Macro>(next().line);
        node->name = parseAssignTarget(true, true, {}, false).name;
        parseSignature(node->signature);
        parseSignatureBody(node->signature, QLatin1String("endmacro"));
        return node;
    }

    StmtPtr parseCallBlock()
    {
        auto node = std::make_unique<CallBlock>(next().line);
        // The parentheses right after the word call hold the parameters of the block, as in
        // call(user) list(); without them it takes none.
        if (current().is(TokenType::LParen))
            parseSignature(node->signature);
        node->call = parseExpression();
        // The outermost node must be the call itself, so foo()|upper is refused: there the filter
        // is outermost.
        if (node->call->kind != Expr::Kind::Call)
            fail(QStringLiteral("expected call"), node->line);
        parseSignatureBody(node->signature, QLatin1String("endcall"));
        return node;
    }

    StmtPtr parseFilterBlock()
    {
        auto node = std::make_unique<FilterBlock>(next().line);
        // The first filter follows the keyword without a pipe. Its input is null, as no expression
        // stands before it: for upper|trim, trim gets upper as its input and upper gets null.
        node->filter = parseFilter(nullptr, true);
        node->body = parseStatements({QStringLiteral("endfilter")}, true);
        return node;
    }

    // Reads both forms of set. An equals sign after the target means a value in the same tag;
    // otherwise the value is the body up to endset.
    StmtPtr parseSet()
    {
        const int line = next().line;
        Target target = parseAssignTarget(true, false, {}, true);
        if (skipIf(TokenType::Assign)) {
            auto node = std::make_unique<Assign>(line);
            node->target = std::move(target);
            // A value may be a tuple without parentheses, so "set x = 1, 2" assigns one pair.
            node->value = parseTuple(false, true, {}, false);
            return node;
        }
        auto node = std::make_unique<AssignBlock>(line);
        node->target = std::move(target);
        // Stays null when no pipe follows the target, as parseFilter() then returns its null
        // input.
        node->filter = parseFilter(nullptr, false);
        node->body = parseStatements({QStringLiteral("endset")}, true);
        return node;
    }

    StmtPtr parseWith()
    {
        auto node = std::make_unique<With>(next().line);
        // Targets and values grow together, so equal positions belong to each other. Values are
        // read with parseExpression() and not as tuples, because a comma here starts the next
        // pair. No pairs at all is allowed.
        while (!current().is(TokenType::BlockEnd)) {
            if (!node->targets.empty())
                expect(TokenType::Comma);
            node->targets.push_back(parseAssignTarget(true, false, {}, false));
            expect(TokenType::Assign);
            node->values.push_back(parseExpression());
        }
        node->body = parseStatements({QStringLiteral("endwith")}, true);
        return node;
    }

    StmtPtr parseAutoescape()
    {
        auto node = std::make_unique<Autoescape>(next().line);
        // The setting may be any expression, so it is kept in the tree and not decided here.
        node->enabled = parseExpression();
        node->body = parseStatements({QStringLiteral("endautoescape")}, true);
        return node;
    }

    // --- assignment targets ----------------------------------------------------

    Target parseAssignTarget(bool withTuple, bool nameOnly, const QStringList& extraEnd,
                             bool withNamespace)
    {
        // Only set allows this form. The dot is seen by looking ahead, so ns.total is recognized
        // before the name is consumed, and just one attribute level is read.
        if (withNamespace && look().is(TokenType::Dot)) {
            Target t;
            t.kind = Target::Kind::NamespaceAttribute;
            const Token& ns = expect(TokenType::Name);
            t.line = ns.line;
            t.name = ns.text;
            t.hash = ns.hash;
            next();
            t.attribute = expect(TokenType::Name).text;
            return t;
        }
        if (nameOnly) {
            const Token& token = expect(TokenType::Name);
            return toTarget(Name(token.line, token.text, token.hash));
        }
        // Targets are read as ordinary expressions first and checked by toTarget() afterwards;
        // parseTuple() is limited to primaries here, so it stops at the equals sign or at in.
        const ExprPtr expr = withTuple ? parseTuple(true, true, extraEnd, false) : parsePrimary();
        return toTarget(*expr);
    }

    // Turns a parsed expression into something that can be assigned: a name, or a tuple whose
    // items are converted in the same way, so a, (b, c) gives a nested target. A list in brackets
    // is refused, and so is true, which has already become a constant.
    Target toTarget(const Expr& expr)
    {
        Target t;
        t.line = expr.line;
        if (expr.kind == Expr::Kind::Name) {
            t.name = static_cast<const Name&>(expr).name;
            t.hash = static_cast<const Name&>(expr).hash;
            return t;
        }
        if (expr.kind == Expr::Kind::List && static_cast<const List&>(expr).tuple) {
            t.kind = Target::Kind::Tuple;
            for (const ExprPtr& item : static_cast<const List&>(expr).items)
                t.items.push_back(toTarget(*item));
            return t;
        }
        fail(QStringLiteral("can't assign to %1").arg(quoted(nodeTypeName(expr))), expr.line);
    }

    // Serves the message about bad targets alone; kinds not listed share the general word.
    static QString nodeTypeName(const Expr& expr)
    {
        switch (expr.kind) {
        case Expr::Kind::Const:
            return QStringLiteral("const");
        case Expr::Kind::List:
            return QStringLiteral("list");
        case Expr::Kind::Dict:
            return QStringLiteral("dict");
        default:
            return QStringLiteral("expression");
        }
    }

    // --- expressions -----------------------------------------------------------

    bool isTupleEnd(const QStringList& extraEnd) const
    {
        // Says whether a tuple may stop after a comma. The extra words let a statement add its
        // own, such as in or recursive.
        const Token& t = current();
        if (t.is(TokenType::VariableEnd) || t.is(TokenType::BlockEnd) || t.is(TokenType::RParen))
            return true;
        return t.is(TokenType::Name) && extraEnd.contains(t.text);
    }

    // Reads one expression or a tuple; the comma makes the tuple, not the parentheses. So a gives
    // a itself, a, gives a tuple of one, and nothing at all gives an empty tuple inside
    // parentheses but an error elsewhere. With simplified only primaries are read, as targets
    // need; withCondexpr false leaves a following if unread.
    ExprPtr parseTuple(bool simplified, bool withCondexpr, const QStringList& extraEnd,
                       bool explicitParentheses)
    {
        int line = current().line;
        std::vector<ExprPtr> args;
        bool isTuple = false;
        while (true) {
            if (!args.empty())
                expect(TokenType::Comma);
            // Tested after the comma was taken, which is what permits a trailing one.
            if (isTupleEnd(extraEnd))
                break;
            args.push_back(simplified ? parsePrimary() : parseExpression(withCondexpr));
            if (!current().is(TokenType::Comma))
                break;
            isTuple = true;
            // The tuple reports the line of its last comma, not of its first item.
            line = current().line;
        }
        if (!isTuple) {
            if (!args.empty())
                return std::move(args.front());
            if (!explicitParentheses) {
                fail(QStringLiteral("Expected an expression, got %1")
                         .arg(quoted(describe(current()))));
            }
        }
        auto tuple = std::make_unique<List>(line, true);
        tuple->items = std::move(args);
        return tuple;
    }

    // Entry for a full expression, one nesting level each time. Passing false starts one step
    // lower, at parseOr(), so a following if stays for the caller.
    ExprPtr parseExpression(bool withCondexpr = true)
    {
        const Nesting nesting(*this);
        return withCondexpr ? parseCondexpr() : parseOr();
    }

    // Reads "a if b else c". The middle part stops at parseOr(), but the else part is read by this
    // method again, so in a if b else c if d else e the second condition belongs to the else side.
    // Without an else, otherwise stays null.
    ExprPtr parseCondexpr()
    {
        int line = current().line;
        ExprPtr expr1 = parseOr();
        while (skipIfName(QLatin1String("if"))) {
            auto cond = std::make_unique<Conditional>(line);
            cond->test = parseOr();
            if (skipIfName(QLatin1String("else")))
                cond->otherwise = parseCondexpr();
            // The value stands first in the source but can be stored only now, once the if after
            // it has been seen.
            cond->then = std::move(expr1);
            expr1 = std::move(cond);
            line = current().line;
        }
        return expr1;
    }

    // Each round wraps the tree so far as the left side, so a or b or c groups as (a or b) or c.
    // The right side comes from parseAnd(), which makes and bind tighter. The other loops of this
    // kind below work alike.
    ExprPtr parseOr()
    {
        int line = current().line;
        ExprPtr left = parseAnd();
        while (skipIfName(QLatin1String("or"))) {
            left = std::make_unique<Logical>(line, false, std::move(left), parseAnd());
            // After each operand the line is taken anew, so the next node in a chain spread over
            // several lines gets the line of its own operator.
            line = current().line;
        }
        return left;
    }

    ExprPtr parseAnd()
    {
        int line = current().line;
        ExprPtr left = parseNot();
        while (skipIfName(QLatin1String("and"))) {
            left = std::make_unique<Logical>(line, true, std::move(left), parseNot());
            line = current().line;
        }
        return left;
    }

    ExprPtr parseNot()
    {
        // Calls itself for repeated nots, so it counts its own nesting level. The operand reaches
        // down to parseCompare(), which makes not a == b mean not (a == b).
        if (current().isName(QLatin1String("not"))) {
            const Nesting nesting(*this);
            const int line = next().line;
            return std::make_unique<Unary>(line, Unary::Op::Not, parseNot());
        }
        return parseCompare();
    }

    // Recognizes a comparison and leaves its last token current for the caller to consume. For not
    // in, which is two words, it therefore steps over the not itself; a not without in is left
    // alone.
    std::optional<ops::Comparison> comparison()
    {
        switch (current().type) {
        case TokenType::Eq:
            return ops::Comparison::Equal;
        case TokenType::Ne:
            return ops::Comparison::NotEqual;
        case TokenType::Lt:
            return ops::Comparison::Less;
        case TokenType::LtEq:
            return ops::Comparison::LessEqual;
        case TokenType::Gt:
            return ops::Comparison::Greater;
        case TokenType::GtEq:
            return ops::Comparison::GreaterEqual;
        default:
            break;
        }
        if (current().isName(QLatin1String("in")))
            return ops::Comparison::In;
        if (current().isName(QLatin1String("not")) && look().isName(QLatin1String("in"))) {
            next();
            return ops::Comparison::NotIn;
        }
        return std::nullopt;
    }

    // A chain is kept as one node, not nested: 1 < x < 5 becomes the first operand 1 with the
    // pairs (Less, x) and (Less, 5). A single operand is returned as it is, without a Compare
    // around it.
    ExprPtr parseCompare()
    {
        int line = current().line;
        ExprPtr expr = parseMath1();
        std::vector<std::pair<ops::Comparison, ExprPtr>> rest;
        while (const auto op = comparison()) {
            next();
            rest.emplace_back(*op, parseMath1());
            line = current().line;
        }
        if (rest.empty())
            return expr;
        auto node = std::make_unique<Compare>(line, std::move(expr));
        node->rest = std::move(rest);
        return node;
    }

    // Plus and minus, grouped from the left: 7 - 2 - 1 is (7 - 2) - 1, which is 4. The operands
    // come from parseConcat(), so a + b ~ c means a + (b ~ c).
    ExprPtr parseMath1()
    {
        int line = current().line;
        ExprPtr left = parseConcat();
        while (current().is(TokenType::Add) || current().is(TokenType::Sub)) {
            const auto op = next().is(TokenType::Add) ? ops::Binary::Add : ops::Binary::Subtract;
            left = std::make_unique<Binary>(line, op, std::move(left), parseConcat());
            line = current().line;
        }
        return left;
    }

    // A run of tildes becomes one node with a flat list of items, however long it is.
    // Multiplication binds tighter, so a ~ b * c joins a with the product.
    ExprPtr parseConcat()
    {
        const int line = current().line;
        ExprPtr first = parseMath2();
        if (!current().is(TokenType::Tilde))
            return first;
        auto node = std::make_unique<Concat>(line);
        node->items.push_back(std::move(first));
        while (skipIf(TokenType::Tilde))
            node->items.push_back(parseMath2());
        return node;
    }

    // Only looks at the token; parseMath2() consumes it.
    std::optional<ops::Binary> math2Operator() const
    {
        switch (current().type) {
        case TokenType::Mul:
            return ops::Binary::Multiply;
        case TokenType::Div:
            return ops::Binary::Divide;
        case TokenType::FloorDiv:
            return ops::Binary::FloorDivide;
        case TokenType::Mod:
            return ops::Binary::Modulo;
        default:
            return std::nullopt;
        }
    }

    // These four operators share one level and group from the left, so 8 / 4 * 2 is 4.0 and not
    // 1.0.
    ExprPtr parseMath2()
    {
        int line = current().line;
        ExprPtr left = parsePow();
        while (const auto op = math2Operator()) {
            next();
            left = std::make_unique<Binary>(line, *op, std::move(left), parsePow());
            line = current().line;
        }
        return left;
    }

    // Powers group from the left here, unlike in Python: 2 ** 3 ** 2 is (2 ** 3) ** 2, so 64 and
    // not 512. A sign belongs to its operand, as parseUnary() reads it first, so -2 ** 2 is 4.
    ExprPtr parsePow()
    {
        int line = current().line;
        ExprPtr left = parseUnary(true);
        while (skipIf(TokenType::Pow)) {
            left = std::make_unique<Binary>(line, ops::Binary::Power, std::move(left),
                                            parseUnary(true));
            line = current().line;
        }
        return left;
    }

    // Reads a sign or a primary, then what is attached to it. The operand of a sign is read
    // without filters, which are then applied to the signed value: -5|abs takes abs of -5. Dots,
    // subscripts and calls are taken by the inner call, so -a.b negates a.b.
    ExprPtr parseUnary(bool withFilter)
    {
        const Nesting nesting(*this);
        const int line = current().line;
        ExprPtr node;
        if (skipIf(TokenType::Sub))
            node = std::make_unique<Unary>(line, Unary::Op::Negate, parseUnary(false));
        else if (skipIf(TokenType::Add))
            node = std::make_unique<Unary>(line, Unary::Op::Plus, parseUnary(false));
        else
            node = parsePrimary();
        node = parsePostfix(std::move(node));
        // Filters are read at this level, so they bind tighter than the two-sided operators: in a
        // + b|upper only b is changed.
        if (withFilter)
            node = parseFilterExpr(std::move(node));
        return node;
    }

    ExprPtr parsePrimary()
    {
        const Nesting nesting(*this);
        const Token& token = current();
        switch (token.type) {
        case TokenType::Name:
            next();
            return nameOrConstant(token);
        case TokenType::String: {
            next();
            QString text = token.text;
            // Strings standing side by side become one constant, so 'a' 'b' is 'ab'.
            while (current().is(TokenType::String))
                text += next().text;
            return makeConst(token.line, text);
        }
        case TokenType::Integer:
            next();
            return makeConst(token.line, Value(token.integer));
        case TokenType::Float:
            next();
            return makeConst(token.line, Value(token.number));
        case TokenType::LParen: {
            next();
            // Parentheses around one expression leave no trace in the tree; with a comma, or with
            // nothing inside, they give a tuple.
            ExprPtr node = parseTuple(false, true, {}, true);
            expect(TokenType::RParen);
            return node;
        }
        // Lists and dicts consume their opening bracket themselves, so the cursor is not moved
        // here.
        case TokenType::LBracket:
            return parseList();
        case TokenType::LBrace:
            return parseDict();
        default:
            fail(QStringLiteral("unexpected %1").arg(quoted(describe(token))), token.line);
        }
    }

    // Both spellings of the constants are settled at parse time, so they do not become variable
    // lookups. Other names keep the hash from their token, which saves computing it again.
    ExprPtr nameOrConstant(const Token& token)
    {
        const QString& n = token.text;
        if (n == QLatin1String("true") || n == QLatin1String("True"))
            return makeConst(token.line, true);
        if (n == QLatin1String("false") || n == QLatin1String("False"))
            return makeConst(token.line, false);
        if (n == QLatin1String("none") || n == QLatin1String("None"))
            return makeConst(token.line, Value());
        noteUse(n);
        return std::make_unique<Name>(token.line, n, token.hash);
    }

    // Records a read of caller, varargs or kwargs in the enclosing macros.
    void noteUse(const QString& n)
    {
        const bool caller = n == QLatin1String("caller");
        const bool varargs = n == QLatin1String("varargs");
        const bool kwargs = n == QLatin1String("kwargs");
        if (!caller && !varargs && !kwargs)
            return;
        // Walks from the innermost signature outwards and stops at a block's null entry. If a call
        // block inside a macro reads caller, both are marked, because the macro around it may be
        // the one that has to provide it.
        for (auto it = usage.rbegin(); it != usage.rend() && *it; ++it) {
            (*it)->usesCaller = (*it)->usesCaller || caller;
            (*it)->usesVarargs = (*it)->usesVarargs || varargs;
            (*it)->usesKwargs = (*it)->usesKwargs || kwargs;
        }
    }

    // A comma may follow the last item, hence the second look for the closing bracket; a comma
    // with no item before it fails in parseExpression().
    ExprPtr parseList()
    {
        auto node = std::make_unique<List>(expect(TokenType::LBracket).line, false);
        while (!current().is(TokenType::RBracket)) {
            if (!node->items.empty())
                expect(TokenType::Comma);
            if (current().is(TokenType::RBracket))
                break;
            node->items.push_back(parseExpression());
        }
        expect(TokenType::RBracket);
        return node;
    }

    ExprPtr parseDict()
    {
        auto node = std::make_unique<ast::Dict>(expect(TokenType::LBrace).line);
        while (!current().is(TokenType::RBrace)) {
            if (!node->items.empty())
                expect(TokenType::Comma);
            if (current().is(TokenType::RBrace))
                break;
            // The key is any expression, so a bare word is a variable and not a text. Pairs stay
            // in source order, and repeated keys are all kept in the tree.
            ExprPtr key = parseExpression();
            expect(TokenType::Colon);
            node->items.emplace_back(std::move(key), parseExpression());
        }
        expect(TokenType::RBrace);
        return node;
    }

    // Takes dots, subscripts and calls in the order they stand, each wrapping the node so far:
    // a.b[0](x) is a call of an item of an attribute.
    ExprPtr parsePostfix(ExprPtr node)
    {
        while (true) {
            if (current().is(TokenType::Dot) || current().is(TokenType::LBracket))
                node = parseSubscript(std::move(node));
            else if (current().is(TokenType::LParen))
                node = parseCall(std::move(node));
            else
                return node;
        }
    }

    // Runs after parsePostfix() and lets filters, tests and calls follow one another. The
    // parentheses right after a filter's name are its arguments; a second pair, as in x|f(1)(2),
    // calls the filter's result.
    ExprPtr parseFilterExpr(ExprPtr node)
    {
        while (true) {
            if (current().is(TokenType::Pipe))
                node = parseFilter(std::move(node), false);
            else if (current().isName(QLatin1String("is")))
                node = parseTest(std::move(node));
            else if (current().is(TokenType::LParen))
                node = parseCall(std::move(node));
            else
                return node;
        }
    }

    ExprPtr parseSubscript(ExprPtr node)
    {
        const Token& token = next();
        if (token.is(TokenType::Dot)) {
            const Token& attr = next();
            if (attr.is(TokenType::Name))
                return std::make_unique<Getattr>(token.line, std::move(node), attr.text, attr.hash);
            // A number after the dot is an item lookup, so a.0 builds the same kind of node as
            // a[0].
            if (!attr.is(TokenType::Integer))
                fail(QStringLiteral("expected name or number"), attr.line);
            return std::make_unique<Getitem>(token.line, std::move(node),
                                             makeConst(attr.line, Value(attr.integer)));
        }
        std::vector<ExprPtr> args;
        while (!current().is(TokenType::RBracket)) {
            if (!args.empty())
                expect(TokenType::Comma);
            args.push_back(parseSubscribed());
        }
        expect(TokenType::RBracket);
        // One entry is the key itself. Otherwise the entries form a tuple as the key, so a[1, 2]
        // looks up the pair (1, 2).
        if (args.size() == 1)
            return std::make_unique<Getitem>(token.line, std::move(node), std::move(args.front()));
        auto tuple = std::make_unique<List>(token.line, true);
        tuple->items = std::move(args);
        return std::make_unique<Getitem>(token.line, std::move(node), std::move(tuple));
    }

    // Reads one entry between brackets, a plain expression or a slice. Parts left out stay null:
    // a[1:] has only a start, and for a[::2] the first colon is skipped, the second one shows that
    // there is no stop, and 2 becomes the step.
    ExprPtr parseSubscribed()
    {
        const int line = current().line;
        auto slice = std::make_unique<Slice>(line);
        if (!skipIf(TokenType::Colon)) {
            ExprPtr node = parseExpression();
            if (!skipIf(TokenType::Colon))
                return node;
            slice->start = std::move(node);
        }
        const auto endOfPart = [this] {
            return current().is(TokenType::RBracket) || current().is(TokenType::Comma);
        };
        if (!current().is(TokenType::Colon) && !endOfPart())
            slice->stop = parseExpression();
        // The second colon is consumed even when no step follows it, so a[1:2:] is accepted.
        if (skipIf(TokenType::Colon) && !endOfPart())
            slice->step = parseExpression();
        return slice;
    }

    // Reads call arguments and enforces their order: positional ones first, then names and at most
    // one *, and ** last. f(a, *b, c=1, **d) passes, while f(*b, a) and f(c=1, a) are refused.
    // Errors give the line of the opening parenthesis.
    Arguments parseCallArgs()
    {
        const Token& open = expect(TokenType::LParen);
        Arguments args;
        const auto ensure = [&](bool ok) {
            if (!ok)
                fail(QStringLiteral("invalid syntax for function call expression"), open.line);
        };
        bool requireComma = false;
        while (!current().is(TokenType::RParen)) {
            if (requireComma) {
                // Asked for from the second argument on. The check after it allows a trailing
                // comma.
                expect(TokenType::Comma);
                if (current().is(TokenType::RParen))
                    break;
            }
            if (skipIf(TokenType::Mul)) {
                ensure(!args.starArgs && !args.starKwargs);
                args.starArgs = parseExpression();
            } else if (skipIf(TokenType::Pow)) {
                ensure(!args.starKwargs);
                args.starKwargs = parseExpression();
            } else if (current().is(TokenType::Name) && look().is(TokenType::Assign)) {
                // The look ahead for an equals sign is what tells a named argument from a
                // variable. A name may still come after *, but not after **.
                ensure(!args.starKwargs);
                const QString key = next().text;
                next();
                args.named.emplace_back(key, parseExpression());
            } else {
                ensure(!args.starArgs && !args.starKwargs && args.named.empty());
                args.positional.push_back(parseExpression());
            }
            requireComma = true;
        }
        expect(TokenType::RParen);
        return args;
    }

    ExprPtr parseCall(ExprPtr node)
    {
        // The line has to be taken while the parenthesis is still the current token.
        auto call = std::make_unique<Call>(current().line, std::move(node));
        call->args = parseCallArgs();
        return call;
    }

    // A filter's or test's name ("upper", "my.filter") with its textHash.
    std::pair<QString, std::size_t> dottedName()
    {
        const Token& first = expect(TokenType::Name);
        QString n = first.text;
        // A plain name can reuse the hash of its token. A dotted one is put together from several
        // tokens, so its hash is computed over the full text.
        if (!current().is(TokenType::Dot))
            return {n, first.hash};
        while (skipIf(TokenType::Dot))
            n += QLatin1Char('.') + expect(TokenType::Name).text;
        return {n, textHash(n)};
    }

    // Reads a chain of filters, each taking the one before as its input, so x|a|b applies a first.
    // startInline means that the first filter has no pipe before it, and holds for that one only.
    // If there is no filter, the node comes back unchanged, null included.
    ExprPtr parseFilter(ExprPtr node, bool startInline)
    {
        while (current().is(TokenType::Pipe) || startInline) {
            if (!startInline)
                next();
            const int line = current().line;
            auto [name, hash] = dottedName();
            auto filter = std::make_unique<Filter>(line, std::move(node), std::move(name), hash);
            if (current().is(TokenType::LParen))
                filter->args = parseCallArgs();
            node = std::move(filter);
            startInline = false;
        }
        return node;
    }

    // Decides whether a test takes an argument without parentheses, as in "n is divisibleby 3".
    // The words else, or and and carry on the expression around the test, so "x is defined and y"
    // gives defined no argument.
    bool startsTestArgument() const
    {
        switch (current().type) {
        case TokenType::Name:
            return !current().isName(QLatin1String("else")) &&
                   !current().isName(QLatin1String("or")) &&
                   !current().isName(QLatin1String("and"));
        case TokenType::String:
        case TokenType::Integer:
        case TokenType::Float:
        case TokenType::LParen:
        case TokenType::LBracket:
        case TokenType::LBrace:
            return true;
        default:
            return false;
        }
    }

    ExprPtr parseTest(ExprPtr node)
    {
        const int line = next().line;
        // In "x is not y" the not belongs to the test and is put around it as a Unary at the end.
        const bool negated = skipIfName(QLatin1String("not"));
        auto [name, hash] = dottedName();
        auto test = std::make_unique<Test>(line, std::move(node), std::move(name), hash);
        if (current().is(TokenType::LParen)) {
            test->args = parseCallArgs();
        } else if (startsTestArgument()) {
            // A second is would otherwise be taken for the argument, since it is a name like any
            // other.
            if (current().isName(QLatin1String("is")))
                fail(QStringLiteral("You cannot chain multiple tests with is"));
            // Only a primary with its dots, subscripts and calls is taken, so "n is divisibleby 3
            // and m" stops after the 3.
            test->args.positional.push_back(parsePostfix(parsePrimary()));
        }
        if (negated)
            return std::make_unique<Unary>(line, Unary::Op::Not, std::move(test));
        return test;
    }

    // Filled once by the constructor and not changed later, as references to its tokens are held
    // throughout.
    std::vector<Token> tokens;
    // Index of the current token; next() keeps it below tokens.size().
    std::size_t at = 0;
    QString name;
    // Exists from the start because blocks are registered in it while the body is still being
    // read.
    std::unique_ptr<Module> module = std::make_unique<Module>();
    // Levels now open, raised and lowered by Nesting objects only.
    int depth = 0;
    // The end tags each open body waits for, innermost last.
    std::vector<QStringList> endTokenStack;
    // Keywords of the statements being parsed, innermost last; like the stack above, it serves the
    // error messages.
    std::vector<QString> tagStack;
    std::vector<Signature*> usage; // innermost last; null marks a block
};

} // namespace

// The check needs the whole tree, so it runs after parsing. By then the Parser, a temporary, is
// gone together with its tokens. If either step throws, no tree is returned.
std::unique_ptr<ast::Module> parse(const QString& source, const QString& templateName,
                                   const KnownNames& known)
{
    std::unique_ptr<ast::Module> module = Parser(source, templateName).run();
    checkTree(*module, known);
    return module;
}

} // namespace jinja
