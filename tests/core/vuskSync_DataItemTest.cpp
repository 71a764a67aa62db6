#include "core/vuskSync_DataItem.h"

#include "base/StdModulText.h"

#include <gtest/gtest.h>

// A record edits its own bytes; the result must be what editing the line as text gives, byte for byte, and the
// document it was read from stays as it was.
TEST(vuskSync_DataItem, SettingAFieldEditsTheBytesAsTheTextWouldBe)
{
    struct Case
    {
        QString record, key, value;
    };
    const Case cases[] = {
        {"ID=1|Type=file|Text=x", "Type", ""},
        {"ID=1|Type=file|Text=x", "Size", "5"},
        {"a=1|a=2|b=1", "a", "3"},
        {"a=1|a=2|b=1", "a", ""},
        {"a=1||b=|c|d=4", "a", "2"},
        {"", "k", ""},
        {"", "k", "v"},
        {"|a=1|", "b", "2"},
        {"x=a\\|b|y=1", "y", "2"},
        {"ID=1|DataFile=sub\\", "DataDate", "d"},
        {"ID=x\\\\\\", "Type", "file"},
        {"ID=1|Text=Größe\\\\Ä.txt|DataSize=3", "Text", "Ordner\\Übung|neu\r\nzwei\rdrei\n"},
        {"ID=1|Text=ü", "Tëxt", "ß"},
        {"ID=1|=leer|Text=a", "", "b"},
    };
    for (const auto& c : cases) {
        QString expected = c.record;
        StdModul::SetPropertyValue(expected, c.key, c.value);
        // Once as a record of its own and once as a line inside a loaded document.
        vuskSync_DataItem own(c.record);
        own.SetItemValue(c.key, c.value);
        const QByteArray line = c.record.toUtf8();
        auto document = std::make_shared<const QByteArray>("before\r\n" + line + "\r\nafter\r\n");
        vuskSync_DataItem loaded(document, 8, line.size());
        loaded.SetItemValue(c.key, c.value);
        for (const vuskSync_DataItem* item : {&own, &loaded}) {
            EXPECT_EQ(item->utf8(), expected.toUtf8()) << c.record.toStdString();
            EXPECT_EQ(item->GetItemValue(c.key), c.value.isEmpty() ? QString() : c.value) << c.record.toStdString();
        }
        EXPECT_EQ(*document, "before\r\n" + line + "\r\nafter\r\n");
    }
}

TEST(vuskSync_DataItem, ValuesReadAsTheTextGivesThem)
{
    const QString record = "ID={AB}|Text=$Daten\\\\a\\|b\\n\\013\\255\\999x|Leer=|Flag|DataSize=12|ID=2|Größe=ä";
    vuskSync_DataItem item(record);
    for (const QString key : {"ID", "Text", "Leer", "Flag", "DataSize", "Größe", "Fehlt", "id", ""})
        EXPECT_EQ(item.GetItemValue(key), StdModul::GetPropertyValue(record, key)) << key.toStdString();
}

TEST(vuskSync_DataItem, SeveralValuesReadInOneWalkAsEachAlone)
{
    const QString record = "ID={AB}|Text=a\\|b\\n|Leer=|Flag|DataSize=12|ID=2|DataCRC=7|DataSize=99";
    const vuskSync_DataItem item(record);
    const QLatin1StringView keys[] = {QLatin1StringView("DataSize"),
                                      QLatin1StringView("ID"),
                                      QLatin1StringView("Fehlt"),
                                      QLatin1StringView("Text"),
                                      QLatin1StringView("Leer"),
                                      QLatin1StringView("Flag"),
                                      QLatin1StringView("DataCRC")};
    QString values[std::size(keys)];
    std::fill(std::begin(values), std::end(values), QStringLiteral("stale"));
    item.GetItemValues(keys, values, std::size(keys));
    for (size_t i = 0; i < std::size(keys); ++i)
        EXPECT_EQ(values[i], item.GetItemValue(QString(keys[i]))) << QString(keys[i]).toStdString();
    EXPECT_EQ(values[0], "12");
}
