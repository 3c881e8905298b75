"""Contact sheets: shots laid out in a grid, each with its label under it."""
from PIL import Image, ImageDraw, ImageFont

FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
BOLD = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"


def font(size, bold=False):
    try:
        return ImageFont.truetype(BOLD if bold else FONT, size)
    except OSError:
        return ImageFont.load_default()


def make_sheet(title, cells, columns, cell_w, out, label_h=22, pad=8, note=""):
    """cells: (PIL image or path, label). Every image is scaled to cell_w wide,
    keeping its shape; rows take the tallest cell."""
    imgs = []
    for img, label in cells:
        im = Image.open(img).convert("RGB") if isinstance(img, str) else img.convert("RGB")
        h = round(im.height * cell_w / im.width)
        imgs.append((im.resize((cell_w, h), Image.LANCZOS), label))
    rows = [imgs[i:i + columns] for i in range(0, len(imgs), columns)]
    head = 44 if not note else 64
    row_h = [max(im.height for im, _ in r) + label_h for r in rows]
    width = pad + columns * (cell_w + pad)
    height = head + sum(h + pad for h in row_h) + pad
    sheet = Image.new("RGB", (width, height), (246, 246, 243))
    d = ImageDraw.Draw(sheet)
    d.text((pad, 10), title, fill=(30, 30, 30), font=font(20, True))
    if note:
        d.text((pad, 38), note, fill=(90, 90, 90), font=font(13))
    y = head
    small = font(13)
    for r, h in zip(rows, row_h):
        x = pad
        for im, label in r:
            sheet.paste(im, (x, y))
            d.rectangle([x - 1, y - 1, x + im.width, y + im.height], outline=(200, 200, 200))
            d.text((x + 2, y + im.height + 3), label, fill=(40, 40, 40), font=small)
            x += cell_w + pad
        y += h + pad
    sheet.save(out, optimize=True)
    return sheet.size
