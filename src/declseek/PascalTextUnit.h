#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

// What the unit finder reads from Pascal source files: their text, the name in a unit's header,
// the names its uses clauses give, its include directives and macros. Comments and string literals are
// skipped as the compiler skips them; conditional compilation is not evaluated.
namespace PascalText {

// A source file's text: by its byte-order mark, else UTF-8 when the bytes are valid UTF-8 (Free
// Pascal and Lazarus write their sources so), else the system's ANSI code page.
QString Decode(const QByteArray &Bytes);

// The name after "unit" as written ("Classes", "System.SysUtils"); empty for a program, a
// library, a package or a file that is no unit.
QString UnitHeaderName(QStringView Text);

// Every name in the text's uses clauses, as written.
QStringList UsesNames(QStringView Text);

struct TIncludeDirective {
    qsizetype Start = 0; // the directive, braces included
    qsizetype End = 0;
    QString FileName; // as written, quotes removed
};

struct TMacro {
    QString Name;
    QString Value;
};

struct TDirectives {
    // {$I name} and {$INCLUDE name}, also in (*$ *) form; not the {$I+} switch nor {$I %INFO%}.
    QList<TIncludeDirective> Includes;
    // {$DEFINE name := value}: a name the compiler replaces by its value, in macro mode.
    QList<TMacro> Macros;
};
TDirectives Directives(QStringView Text);

// The text with, after each line that uses one of the macros, that line as the compiler reads
// it; so "TProcessnamemacro = Class" also reads "TProcess = Class" after
// {$define TProcessnamemacro:=TProcess}.
QString WithMacrosExpanded(QStringView Text, const QList<TMacro> &Macros);

} // namespace PascalText
