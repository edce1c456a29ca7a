/*
 * Builds a temporary program directory for the search tests: a Uses.udl link naming a SQLite file
 * under Data, and four small Pascal units under units. The constructor writes all of these and
 * records the unit paths in UnitFiles, in the order FixtureUnits lists them. Build then opens the
 * database through DataLink::OpenFile and adds those units to the index, failing the test on any
 * reported error. Each caller gives Build its own connection name.
 */
#pragma once

#include "declseek/UsesIndexUnit.h"
#include "platform/core/DataLink.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

// Small units written for these tests, one per edge case of the search patterns.
inline const std::vector<std::pair<QString, QByteArray>> &FixtureUnits()
{
    // The units mix CR LF, LF and CR line ends. They spell the same name in different cases,
    // declare one name twice (Compute and XAddRef), and use names with an underscore, an
    // apostrophe or digits. Some omit the interface, implementation or end.
    static const std::vector<std::pair<QString, QByteArray>> units{
        {QStringLiteral("Alpha.pas"),
         "unit Alpha;\r\ninterface\r\ntype\r\n  TAlpha = class(TObject)\r\n"
         "    function GetValue: Integer;\r\n  end;\r\n"
         "function Compute(A: Integer): Integer;\r\nprocedure Reset(var X: Integer);\r\n"
         "procedure _AddRef(P: Pointer);\r\nimplementation\r\nend.\r\n"},
        {QStringLiteral("Beta.pas"),
         "unit Beta;\ntype\n  talpha = record\n    X: Integer;\n  end;\n"
         "  TBeta = (bOne, bTwo);\n  O'Brien = Integer;\n"},
        {QStringLiteral("Gamma.pas"),
         "unit Gamma;\rconst\r  Compute = 3;\rfunction Compute(A: Integer): Integer;\r"
         "FUNCTION GetValue(): Integer;\r"},
        {QStringLiteral("Delta.pas"), "unit Delta;\r\nfunction XAddRef(P: Pointer): Integer;\r\n"
                                      "procedure XAddRef(P: Pointer);\r\n  T100 = 1;\r\n"},
    };
    return units;
}

// A temporary program directory with Uses.udl and the units under units/.
class TDeclSeekFixture {
public:
    TDeclSeekFixture()
    {
        // Data must exist, because the database file that Uses.udl and DatabaseFile name lives
        // there.
        QDir(Dir.path()).mkpath(QStringLiteral("units"));
        QDir(Dir.path()).mkpath(QStringLiteral("Data"));
        WriteFile(QStringLiteral("Uses.udl"),
                  "[oledb]\r\n; test link\r\nProvider=SQLite;Data Source=Data/Uses.dat\r\n");
        for (const auto &[name, text] : FixtureUnits())
            UnitFiles.append(WriteFile(QStringLiteral("units/") + name, text));
    }

    QString WriteFile(const QString &relativeName, const QByteArray &bytes) const
    {
        const QString path = Dir.filePath(relativeName);
        QFile file(path);
        // A failed open is reported but does not stop the constructor, and the result of the write
        // is not checked.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
        file.write(bytes);
        return path;
    }

    QString DatabaseFile() const { return Dir.filePath(QStringLiteral("Data/Uses.dat")); }

    // Stores every fixture unit Times times into the database, and returns it opened.
    QSqlDatabase Build(const QString &connection, int Times = 1) const
    {
        QSqlDatabase db = DataLink::OpenFile(DatabaseFile(), connection, true);
        // A Times above one adds the same files again. Each pass must report an empty Error.
        for (int i = 0; i < Times; ++i) {
            const UsesIndex::TBuildResult result = UsesIndex::AddUnits(db, UnitFiles);
            EXPECT_TRUE(result.Error.isEmpty()) << result.Error.toStdString();
        }
        return db;
    }

    // QTemporaryDir removes the directory and everything in it when the fixture is destroyed.
    QTemporaryDir Dir;
    QStringList UnitFiles;
};
