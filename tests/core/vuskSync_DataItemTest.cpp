#include "core/vuskSync_DataItem.h"

#include "base/StdModulText.h"

#include <gtest/gtest.h>

#include <vector>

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

// Several fields read in one walk are each what reading it alone gives: first entry of a key, escapes, a key
// without "=", a key that only starts another one, a separator escaped inside a value, keys in any order.
TEST(vuskSync_DataItem, FieldsReadTogetherAsEachAlone)
{
    const QString records[] = {
        "ID={AB}|Type=file|Text=a.txt|DataFile=x.dat|DataDate=01.02.2020 03:04:05|DataSize=12",
        "ID=1|Text=a\\|DataSize=9|DataSize=3|DataSize=4",
        "DataSizeX=5|DataSize|Text=\\\\server\\\\x|ID=",
        "Type=file|Text=Größe\\\\Ä.txt|ID=ü",
        "|ID=2||Text=|DataCRC=-5",
        "",
        "Text=x\\",
    };
    for (const QString& record : records) {
        vuskSync_DataItem item(record);
        QString id = "stale", text = "stale", size = "stale", crc = "stale";
        item.GetItemValues({{QLatin1StringView("DataSize"), &size},
                            {QLatin1StringView("ID"), &id},
                            {QLatin1StringView("Text"), &text},
                            {QLatin1StringView("DataCRC"), &crc}});
        EXPECT_EQ(id, item.GetItemValue("ID")) << record.toStdString();
        EXPECT_EQ(text, item.GetItemValue("Text")) << record.toStdString();
        EXPECT_EQ(size, item.GetItemValue("DataSize")) << record.toStdString();
        EXPECT_EQ(crc, item.GetItemValue("DataCRC")) << record.toStdString();
        EXPECT_EQ(text, StdModul::GetPropertyValue(record, "Text")) << record.toStdString();
        QByteArrayView rawText, rawSize, rawMissing;
        item.GetRawValues({{QLatin1StringView("Text"), &rawText},
                           {QLatin1StringView("DataSize"), &rawSize},
                           {QLatin1StringView("Fehlt"), &rawMissing}});
        EXPECT_EQ(vuskSync_DataItem::RawValue(rawText), text) << record.toStdString();
        EXPECT_EQ(vuskSync_DataItem::RawValue(rawSize), size) << record.toStdString();
        EXPECT_TRUE(rawMissing.isNull());
    }
}

// A packed line reads as before, also where its record changes later or another record's line is packed
// beside it; a copy of the record made before keeps the line it had; a line another record shares stays where
// it is.
TEST(vuskSync_DataItem, APackedLineReadsAsItWas)
{
    const QString lines[] = {
        QStringLiteral("ID={A}|Type=file|Text=$D/a.txt|DataFile=a.txt"),
        QStringLiteral("ID={B}|Text=$D/Grüße\\|x.txt|DataFile=b.txt"),
        QStringLiteral("ID={C}|Text=") + QString(3000, u'c'), // longer than a packed line
    };
    std::vector<vuskSync_DataItem> items;
    std::vector<vuskSync_DataItem> before;
    for (const QString& line : lines) {
        vuskSync_DataItem item(QStringLiteral("ID=x"));
        item.SetItemValue(QStringLiteral("ID"), QStringLiteral("y"));
        before.push_back(item);
        item = vuskSync_DataItem(line);
        item.Pack();
        items.push_back(item);
    }
    for (size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(items[i].Data(), lines[i]) << i;
        EXPECT_EQ(before[i].Data(), QStringLiteral("ID=y")) << i;
    }
    EXPECT_EQ(items[1].GetItemValue(QStringLiteral("Text")), QStringLiteral("$D/Grüße|x.txt"));

    items[0].SetItemValue(QStringLiteral("DataFile"), QStringLiteral("z.txt"));
    EXPECT_EQ(items[0].GetItemValue(QStringLiteral("DataFile")), QStringLiteral("z.txt"));
    EXPECT_EQ(items[1].Data(), lines[1]);

    const vuskSync_DataItem shared = items[0];
    const char* const at = items[0].utf8().data();
    items[0].Pack();
    EXPECT_EQ(items[0].utf8().data(), at);
    EXPECT_EQ(shared.Data(), items[0].Data());

    vuskSync_DataItem empty;
    empty.Pack();
    EXPECT_TRUE(empty.isEmpty());
}
