// The receipt steps of the rivona extension object on any three tables
// (body, header and footer, through the table reader's file seam): each
// step loads or records a code, and what it loaded lays out as the
// register's memory bytes (kinds, packed prices and quantities, name and
// title blocks, cash) without fault.
//
// Input: a mode byte (bits 0-2: the name-lines mode given to the body
// step, 4 and above: none), then the three files, each as a 16-bit
// big-endian length and its bytes (a file the input does not reach is not
// found).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "FuzzSupport.h"
#include "MemoryTables.h"
#include "rivona/RivonaObject.h"
#include "rivona/RivonaProcess.h"
#include "rivona/RivonaSettings.h"
#include "rivona/zelvar12/ReceiptImage.h"
#include "sim/core/VirtualSystem.h"

namespace {

const char* kTarget = "receipt_tables";
const char* kFolder = "/receipt/";
const char* kNames[3] = {"Check.dbf", "CheckZG.dbf", "CheckKN.dbf"};

struct Receipt {
    sim::VirtualSystem system;
    zvfuzz::MemoryTables files;
    rivona::RivonaProcess process{system, files};
    rivona::RivonaObject object{process};

    Receipt() {
        system.settings("Rivona22.ini").write(rivona::RivonaSettings::Section(), "PathToDBF", kFolder);
        object.onInit({});
        frame::Value path;   // a property read takes the settings file's PathDBF, as the print methods do
        object.getProperty(rivona::RivonaObject::kPathDBF, path);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    zvfuzz::Input in(data, size);
    const std::uint8_t mode = in.byte();
    Receipt r;
    for (const char* name : kNames) {
        if (in.empty()) break;
        const std::size_t length = in.word();
        r.files.put(std::string(kFolder) + name, in.take(length));
    }
    const std::optional<int> lines = (mode & 7) < 4 ? std::optional<int>(mode & 7) : std::nullopt;
    if (r.object.LoadBody(lines))
        ZV_FUZZ_EXPECT(kTarget, r.object.LastError() == 0, "a loaded body left an error code");
    else
        ZV_FUZZ_EXPECT(kTarget, r.object.LastError() != 0, "a refused body left no error code");
    ZV_FUZZ_EXPECT(kTarget, !r.process.Reader.Active(), "the reader stays open after the body");
    r.object.LoadHeader();
    r.object.LoadFooter();
    ZV_FUZZ_EXPECT(kTarget, !r.process.Reader.Active(), "the reader stays open after the lines");

    rivona::ReceiptImage& image = r.process.Device.Receipt();
    if (zvfuzz::tracing())
        std::fprintf(stderr, "path %s: code %d, %d purchases, %d header lines, %d footer lines\n", r.object.PathDBF().c_str(), r.object.LastError(),
                     image.PurchaseCount(), image.HeaderCount(), image.FooterCount());
    ZV_FUZZ_EXPECT(kTarget, image.PurchaseCount() <= rivona::ReceiptImage::PurchaseLimit(image.NameLines()),
                   "more purchases than the mode allows");
    for (int i = 0; i < image.PurchaseCount(); ++i) {
        const rivona::SaleSlot& s = image.Purchase(i);
        ZV_FUZZ_EXPECT(kTarget, s.Price > 0 && s.Quantity > 0 && s.Department >= 1 && s.Department <= 8,
                       "a purchase outside the register's limits was taken");
        (void)image.KindByte(i);
        ZV_FUZZ_EXPECT(kTarget, image.PriceQuantityBytes(i).size() == 9, "price and quantity are not 9 bytes");
        ZV_FUZZ_EXPECT(kTarget,
                       image.NameBlocks(i).size() ==
                           static_cast<std::size_t>(rivona::ReceiptImage::kBlockBytes * image.NameLines()),
                       "name blocks of the wrong size");
    }
    for (int i = 0; i < image.HeaderCount(); ++i)
        ZV_FUZZ_EXPECT(kTarget, rivona::ReceiptImage::TitleLineBytes(image.HeaderLine(i)).size() == 18,
                       "a header block is not 18 bytes");
    for (int i = 0; i < image.FooterCount(); ++i)
        ZV_FUZZ_EXPECT(kTarget, rivona::ReceiptImage::TitleLineBytes(image.FooterLine(i)).size() == 18,
                       "a footer block is not 18 bytes");
    (void)image.CashBytes();
    return 0;
}
