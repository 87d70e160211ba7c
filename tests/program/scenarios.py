"""Scenarios of the real program file, each started as a user starts it.

    python3 scenarios.py <Scenario>      (CTest runs each as program_<Scenario>)

BRELVANTO_PROGRAM_DIR names the built program folder (copied for each run)
and BRELVANTO_INSPECT the tool that reads a data file through the engine.
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import driver  # noqa: E402
import syncservers  # noqa: E402
from driver import ProgramError, Session  # noqa: E402

PROGRAM_DIR = os.environ.get("BRELVANTO_PROGRAM_DIR", "")
INSPECT = os.environ.get("BRELVANTO_INSPECT", "")
SAMPLE = os.path.join("Data", "例子数据文件.mdb")
# A word of a Latin alphabet in front of a clerk; the program's own name and
# file paths are not words of the interface.
ENGLISH = re.compile(r"[A-Za-z]{2,}")
ALLOWED_LATIN = ("Quorvane", "Brelvanto", "admin", ".mdb", ".pdf", ".xlsx", "PDF", "Excel", "HTML", "XML",
                 "Ctrl", "Shift", "Alt", "Del", "Esc", "Tab", "Enter", "Home", "End", "PgUp", "PgDn")


def inspect(data_file, statement):
    """Rows of a SELECT on a data file, read through the engine."""
    done = subprocess.run([INSPECT, data_file, statement], capture_output=True)
    if done.returncode != 0:
        raise AssertionError("inspect failed: %s" % done.stderr.decode("utf-8", "replace"))
    text = done.stdout.decode("utf-8")
    return [line.split("\t") for line in text.splitlines()]


def english_words(texts):
    found = []
    for text in texts:
        # File patterns of the dialogs' file types are no words.
        cleaned = re.sub(r"\(\*\.[^)]*\)", "", text)
        for allowed in ALLOWED_LATIN:
            cleaned = cleaned.replace(allowed, "")
        # Paths shown as they are (the working file in the caption and boxes).
        cleaned = re.sub(r"/[^\s“”）)]*", "", cleaned)
        # The status line's clock keeps its AM/PM marker.
        cleaned = re.sub(r"时间：\d\d:\d\d [AP]M", "", cleaned)
        words = ENGLISH.findall(cleaned)
        if words:
            found.append((text, words))
    return found


class ProgramCase(unittest.TestCase):
    maxDiff = None

    def setUp(self):
        if not PROGRAM_DIR or not os.path.isfile(os.path.join(PROGRAM_DIR, "brelvanto")):
            self.fail("BRELVANTO_PROGRAM_DIR does not name the built program folder")
        self.seen_texts = []

    def session(self, **kwargs):
        return Session(PROGRAM_DIR, **kwargs)

    def remember_texts(self, session, within=None, files_listed=False):
        """Keeps every accessible text shown now for the language check; a
        file dialog's entries and boxes are names of files, not words."""
        skip = ("table cell", "list item", "tree item", "text") if files_listed else ()
        self.seen_texts.extend(session.all_texts(within, skip))

    def assertNoEnglish(self):
        self.assertEqual(english_words(self.seen_texts), [])

    def start_as_administrator(self, s):
        s.start()
        driver.login(s)
        driver.close_tip_if_shown(s)
        s.main_window()

    def save_through_dialog(self, s, caption, path):
        """The real save dialog: its file name box, typed, then 保存."""
        dialog = s.window(caption)
        self.remember_texts(s, dialog, files_listed=True)
        name_box = s.box("文件名：", within=dialog) if s.find_all("text", "文件名：", within=dialog) else None
        if name_box is None:
            name_box = s.find_all("text", within=dialog)[-1]
        s.type_into(name_box, path)
        s.key("Return")
        # On a busy machine the dialog's list of completions can open late
        # and take that Return for itself: then the box is filled again if
        # need be and the dialog's own button pressed.
        for _ in range(3):
            try:
                s.wait_gone("dialog", caption, timeout=8)
                return
            except driver.ProgramError:
                pass
            try:
                if s.text_of(name_box) != path:
                    s.type_into(name_box, path)
                accept = [b for b in s.find_all("push button", within=dialog)
                          if b.name.startswith(("打开", "保存", "选择"))]
            except Exception:
                continue  # the dialog closed meanwhile
            if accept:
                s.click(accept[0])
            else:
                s.key("Return")
        s.wait_gone("dialog", caption)

    def open_through_dialog(self, s, caption, path):
        self.save_through_dialog(s, caption, path)

    def find_rental(self, s, receipt):
        """出租单查询 by receipt number: the grid holding that one house."""
        s.command_key("F2")
        s.wait_for("label", "房屋出租查询")
        s.press("radio button", "按收件号查询：")
        s.fill("收件号", receipt)
        s.press("push button", "查询(F)")
        grid = s.wait_for("table", "查询结果")
        driver.wait_until(lambda: grid.queryTable().nRows == 1, 10)
        self.assertEqual(grid.queryTable().nRows, 1)
        return grid

    def print_receipt_to_pdf(self, s):
        """The register window's 打印 ▸ 出租登记回执, exported through the real
        save dialog: the PDF's text. The preview is closed again."""
        # The print button's menu: 出租信息公告, 出租登记回执, 出租完成存档.
        s.press("push button", "打印")
        s.key("Down", "Down", "Return")
        s.wait_for("push button", "导出PDF", timeout=30)
        self.remember_texts(s)
        pdf = os.path.join(s.workdir, "回执.pdf")
        s.press("push button", "导出PDF")
        self.save_through_dialog(s, "导出PDF", pdf)
        driver.wait_until(lambda: os.path.exists(pdf))
        text = subprocess.run(["pdftotext", pdf, "-"], capture_output=True).stdout.decode("utf-8")
        # The preview stands on its own: Escape closes it.
        s.focus_window("房屋出租登记回执")
        s.key("Escape")
        s.wait_gone(name="房屋出租登记回执")
        return text


class ClerkLetsAHouse(ProgramCase):
    """A clerk registers a house for rent, finds it, matches requests, lets
    it, prints its receipt to PDF and exports the search grid."""

    def test_registers_lets_prints_and_exports(self):
        with self.session() as s:
            self.start_as_administrator(s)
            data = os.path.join(s.app_dir, SAMPLE)
            before = inspect(data, "SELECT COUNT(*) FROM TbRental")[0][0]

            # F1, 新增, the form, 保存.
            s.command_key("F1")
            s.wait_for("label", "房屋出租管理")
            s.press("push button", "新增")
            receipt = s.text_of(s.box("收件号"))
            self.assertRegex(receipt, r"^\d{8}$")
            s.fill("房屋地址", "洛阳市洛龙区开元大道99号测试小区1号楼101室")
            s.type_into(s.box("区域"), "洛龙区")
            s.fill("建筑面积", "88")
            s.fill("租金", "1800")
            s.fill("联系人", "赵先生")
            s.fill("联系人电话", "13800001111")
            self.remember_texts(s)
            s.press("push button", "保存")
            time.sleep(1)
            row = inspect(data, "SELECT FWDZ, ZJ, ZTW, LXR, LRR FROM TbRental WHERE SJH='%s'" % receipt)
            self.assertEqual(len(row), 1, "the house was not saved")
            self.assertEqual(row[0][0], "洛阳市洛龙区开元大道99号测试小区1号楼101室")
            self.assertEqual(float(row[0][1]), 1800.0)
            self.assertEqual(row[0][2:], ["00", "赵先生", "admin"])
            self.assertEqual(int(inspect(data, "SELECT COUNT(*) FROM TbRental")[0][0]), int(before) + 1)

            # The registration receipt for the owner, to PDF through the real save dialog.
            self.assertIn(receipt, self.print_receipt_to_pdf(s))

            # 出租单查询: the house by its receipt number.
            grid = self.find_rental(s, receipt)
            self.assertEqual(grid.queryTable().getAccessibleAt(0, 0).name, receipt)
            self.remember_texts(s)

            # Matching requests to rent by district.
            s.press("check box", "配对条件")
            criteria = s.wait_for("list", "配对条件")
            district = s.wait_for(name="按 区域", within=criteria)
            s.click(district)
            s.key("space")
            s.press("push button", "配对(M)")
            tables = s.find_all("table")
            matches = [t for t in tables if t.name != "查询结果"]
            self.assertTrue(matches, "no match grid")
            match_grid = matches[0].queryTable()
            driver.wait_until(lambda: match_grid.nRows > 0, 10)
            self.assertGreater(match_grid.nRows, 0, "no request matched")
            first = match_grid.getAccessibleAt(0, 0)
            wanted = first.name
            s.click(first, double=True)
            s.wait_for("label", "房屋求租管理")
            self.assertEqual(s.text_of(s.box("收件号")), wanted)

            # Back to the house: let it.
            s.command_key("F2")
            s.wait_for("label", "房屋出租查询")
            grid = s.wait_for("table", "查询结果")
            s.click(grid.queryTable().getAccessibleAt(0, 0), double=True)
            s.wait_for("label", "房屋出租管理")
            self.assertEqual(s.text_of(s.box("收件号")), receipt)
            s.press("push button", "房屋出租")
            s.fill("承租人姓名", "钱女士")
            s.press("push button", "保存")
            time.sleep(1)
            row = inspect(data, "SELECT ZTW, CZJG, YJJE, SLR, SLRQ, CZRXM FROM TbRental WHERE SJH='%s'" % receipt)[0]
            self.assertEqual(row[0], "01")
            self.assertEqual(float(row[1]), 1800.0)
            rate = float(inspect(data, "SELECT CSZ FROM TbFee WHERE ID=3")[0][0])
            self.assertAlmostEqual(float(row[2]), round(1800.0 * rate / 100, 2), places=2)
            self.assertEqual(row[3], "admin")
            self.assertEqual(row[4][:10], time.strftime("%Y-%m-%d"))
            self.assertEqual(row[5], "钱女士")

            # The search grid to a workbook through the real save dialog.
            s.command_key("F2")
            s.wait_for("label", "房屋出租查询")
            s.press("radio button", "全部")
            s.press("push button", "查询(F)")
            time.sleep(1)
            shown = s.wait_for("table", "查询结果").queryTable().nRows
            book = os.path.join(s.workdir, "出租单.xlsx")
            s.press("push button", "导出数据")
            self.save_through_dialog(s, "当前显示数据导出到...", book)
            driver.wait_until(lambda: os.path.exists(book))
            with zipfile.ZipFile(book) as z:
                names = z.namelist()
                strings = z.read("xl/sharedStrings.xml").decode("utf-8") if "xl/sharedStrings.xml" in names else ""
                sheet = z.read("xl/worksheets/sheet1.xml").decode("utf-8")
            self.assertIn(receipt, strings + sheet)
            self.assertGreaterEqual(sheet.count("<row"), shown)

            self.assertEqual(driver.quit_program(s), 0)
        self.assertNoEnglish()



class AdministratorDataFiles(ProgramCase):
    """The administrator backs up the working file, restores a copy, makes a
    new data file and switches to it, and adds a floor-plan picture; every
    file is chosen in the real dialogs."""

    def test_backup_restore_new_file_and_picture(self):
        with self.session() as s:
            self.start_as_administrator(s)
            data = os.path.join(s.app_dir, SAMPLE)
            houses = inspect(data, "SELECT COUNT(*) FROM TbRental")[0][0]

            # Backup through the real save dialog.
            s.menu("系统操作(S)", "数据文件维护")
            s.wait_for("label", "数据文件维护")
            self.remember_texts(s)
            backup = os.path.join(s.workdir, "备份", "办公备份.mdb")
            os.makedirs(os.path.dirname(backup))
            s.press("push button", "数据文件备份")
            self.save_through_dialog(s, "当前数据文件备份到...", backup)
            self.assertIn("数据文件备份成功", s.answer("确定"))
            self.assertEqual(inspect(backup, "SELECT COUNT(*) FROM TbRental")[0][0], houses)

            # Restore: a copy of the backup lands in the working file's folder.
            copy = os.path.join(s.workdir, "备份", "分店数据.mdb")
            with open(backup, "rb") as src, open(copy, "wb") as dst:
                dst.write(src.read())
            s.press("push button", "数据文件恢复")
            self.open_through_dialog(s, "恢复数据文件...", copy)
            self.assertIn("数据文件恢复成功", s.answer("确定"))
            restored = os.path.join(s.app_dir, "Data", "分店数据.mdb")
            self.assertEqual(inspect(restored, "SELECT COUNT(*) FROM TbRental")[0][0], houses)
            # Again, over the copy restored before: asked first, then replaced.
            os.truncate(restored, 0)
            s.press("push button", "数据文件恢复")
            self.open_through_dialog(s, "恢复数据文件...", copy)
            self.assertIn("已存在，是否覆盖", s.answer("是"))
            self.assertIn("数据文件恢复成功", s.answer("确定"))
            self.assertEqual(inspect(restored, "SELECT COUNT(*) FROM TbRental")[0][0], houses)

            # A new data file from the blank template, then made the working file.
            s.menu("系统操作(S)", "设置工作数据文件")
            s.wait_for("label", "工作数据文件设置")
            self.remember_texts(s)
            s.press("push button", "新建数据文件", within=s.wait_for("panel", "新建数据文件"))
            dialog = s.window("新建数据文件")
            self.remember_texts(s, dialog)
            s.fill("文件名称：", "新办公", within=dialog)
            s.press("push button", "确定", within=dialog)
            self.assertIn("新建数据文件成功", s.answer("确定"))
            new_file = os.path.join(s.app_dir, "Data", "新办公.mdb")
            self.assertTrue(os.path.isfile(new_file))
            s.press("push button", "浏览...")
            self.open_through_dialog(s, "设置当前工作数据文件...", new_file)
            s.press("push button", "保存", within=s.wait_for("panel", "设置数据文件"))
            driver.login(s)
            s.window(contains="新办公.mdb")
            self.assertEqual(inspect(new_file, "SELECT COUNT(*) FROM TbRental")[0][0], "0")

            # A floor plan for a new house on the new file.
            s.command_key("F1")
            s.wait_for("label", "房屋出租管理")
            s.press("push button", "新增")
            receipt = s.text_of(s.box("收件号"))
            s.fill("房屋地址", "洛阳市西工区中州路1号")
            s.fill("租金", "1500")
            s.fill("联系人", "孙先生")
            s.press("push button", "保存")
            time.sleep(1)
            plan = os.path.join(s.workdir, "备份", "平面图.jpg")
            with open(os.path.join(s.app_dir, "Picture", "fxt01.jpg"), "rb") as src, open(plan, "wb") as dst:
                dst.write(src.read())
            s.press("push button", "看房型图(0)")
            browser = s.window("房型图查看")
            self.remember_texts(s, browser)
            s.press("push button", "＋房型图", within=browser)
            self.open_through_dialog(s, "选择房型图...", plan)
            s.wait_for("list item", contains="平面图", within=browser, timeout=10)
            s.focus_window("房型图查看")
            s.key("Escape")
            s.wait_gone("dialog", "房型图查看")
            s.wait_for("push button", "看房型图(1)", timeout=10)
            s.press("push button", "保存", within=s.wait_for("tool bar", "工具栏"))
            time.sleep(1)
            row = inspect(new_file, "SELECT FXT FROM TbRental WHERE SJH='%s'" % receipt)
            self.assertEqual(len(row), 1)
            self.assertTrue(row[0][0], "the floor plan was not recorded")
            for name in row[0][0].replace(";", ",").split(","):
                if name.strip():
                    self.assertTrue(os.path.isfile(os.path.join(s.app_dir, "Picture", name.strip())), name)

            self.assertEqual(driver.quit_program(s), 0)
        self.assertNoEnglish()


class EveryWindowAndExit(ProgramCase):
    """Every window of the command table opens once; Qt's own texts (a text
    box's context menu) are Chinese; then 退出 ends the program with status 0."""

    WINDOWS = [
        ("业务操作(B)", "出租单管理", "房屋出租管理"),
        ("业务操作(B)", "出租单查询", "房屋出租查询"),
        ("业务操作(B)", "跟踪报警", "房屋出租报警查询"),
        ("业务操作(B)", "出售单管理", "房屋出售管理"),
        ("业务操作(B)", "出售单查询", "房屋出售查询"),
        ("业务操作(B)", "房屋求租管理", "房屋求租管理"),
        ("业务操作(B)", "房屋求租查询", "房屋求租查询"),
        ("业务操作(B)", "房屋求购管理", "房屋求购管理"),
        ("业务操作(B)", "房屋求购查询", "房屋求购查询"),
        ("系统操作(S)", "设置工作数据文件", "工作数据文件设置"),
        ("系统操作(S)", "系统参数设置", "系统参数"),
        ("系统操作(S)", "修改登录密码", "密码修改"),
        ("系统操作(S)", "数据文件维护", "数据文件维护"),
        ("系统操作(S)", "操作日志查询", "操作日志"),
        ("报表查询(R)", "收件统计报表", "收件统计报表"),
        ("工具(T)", "按揭贷款计算器", "按揭贷款计算器"),
    ]

    # The statistics of the sample file's current month may be empty.
    EXPECTED_MESSAGES = ("没有出租数据！无法查看此报表。",)

    def test_every_window_then_exit(self):
        with self.session() as s:
            self.start_as_administrator(s)
            # Every menu's every item, shown or not.
            bar = s.wait_for("menu bar", "主菜单")
            items = [n.name for n in s.find_all("menu item", within=bar, showing=False) if n.name]
            self.assertIn("退出", items)
            self.assertIn("数据文件维护", items)
            self.seen_texts.extend(items)
            for menu, item, caption in self.WINDOWS:
                with self.subTest(window=item):
                    s.menu(menu, item)
                    s.wait_for("label", contains=caption, timeout=30)
                    # A window may say first that it has nothing to show yet.
                    if [w for w in s.windows() if w.getRoleName() == "alert"]:
                        box, text = s.message_box()
                        self.seen_texts.append(text)
                        self.assertIn(text, self.EXPECTED_MESSAGES, "the message %r at %s" % (text, item))
                        s.click(s.wait_for("push button", within=box))
                    self.remember_texts(s)

            # The dialogs of the tool bar and the help menu.
            s.press("push button", "同步数据", within=s.wait_for("tool bar", "工具栏"))
            sync = s.window("同步房屋信息数据")
            self.remember_texts(s, sync)
            s.press("push button", "取消", within=sync)
            s.wait_gone("dialog", "同步房屋信息数据")
            s.menu("帮助(H)", "软件使用小窍门")
            tip = s.window(contains="小窍门")
            self.remember_texts(s, tip)
            s.press("push button", "关闭", within=tip)

            # A text box's own context menu, in Chinese.
            s.menu("业务操作(B)", "出租单查询")
            s.wait_for("label", "房屋出租查询")
            items = s.popup_items(lambda: s.click(s.box("收件号"), button=3))
            s.key("Escape")
            self.assertIn("撤销", " ".join(items))
            self.assertIn("粘贴", " ".join(items))
            self.seen_texts.extend(items)

            self.assertEqual(driver.quit_program(s), 0)
        self.assertNoEnglish()


class QuitFromTheFirstWindow(ProgramCase):
    """The sample file has follow-ups due: the alert window is the first
    window; quitting from it ends the program with status 0."""

    def test_quit_from_the_alert_window(self):
        with self.session() as s:
            self.start_as_administrator(s)
            s.wait_for("label", "房屋出租报警查询")
            self.remember_texts(s)
            self.assertEqual(driver.quit_program(s), 0)
        self.assertNoEnglish()


class DamagedWorkingFile(ProgramCase):
    """The recorded working file is damaged: the program says so in Chinese
    and the administrator chooses another working file and works on."""

    def test_damaged_file_leads_to_choosing_another(self):
        with self.session() as s:
            damaged = os.path.join(s.app_dir, "Data", "损坏.mdb")
            with open(os.path.join(s.app_dir, SAMPLE), "rb") as src:
                head = src.read(4096)
            with open(damaged, "wb") as out:
                out.write(head[:1024] + bytes(3072) + os.urandom(8192))
            s.write_settings({"Beginer": "1", "DefaultDb": damaged})
            s.start()
            box, text = s.message_box()
            self.seen_texts.append(text)
            self.assertIn("损坏.mdb", text)
            s.click(s.wait_for("push button", "确定", within=box))
            s.wait_for("label", "工作数据文件设置")
            self.remember_texts(s)
            s.press("push button", "浏览...")
            self.open_through_dialog(s, "设置当前工作数据文件...", os.path.join(s.app_dir, SAMPLE))
            s.press("push button", "保存", within=s.wait_for("panel", "设置数据文件"))
            driver.login(s)
            driver.close_tip_if_shown(s)
            s.window(contains="例子数据文件.mdb")
            s.command_key("F1")
            s.wait_for("label", "房屋出租管理")
            self.assertEqual(driver.quit_program(s), 0)
        # The next start opens the file chosen.
        self.assertNoEnglish()

class DailyCopyOfTheWorkingFile(ProgramCase):
    """The first start of a day copies the working file into the backup
    folder without holding up the login. A chosen folder that is missing (a
    removable disk not plugged in) is said in the status bar at once and in
    a message at the next login, which makes the copy."""

    def test_missing_folder_then_the_copy(self):
        with self.session() as s:
            folder = os.path.join(s.workdir, "U盘")
            s.write_settings({"BackupFolder": folder, "BackupDay": "2000-01-01"})
            self.start_as_administrator(s)
            note = s.wait_for("label", contains="自动备份没有完成", timeout=60)
            self.assertIn("U盘", note.name)
            self.remember_texts(s)
            self.assertEqual(driver.quit_program(s), 0)
            self.assertFalse(os.path.exists(folder))

            os.makedirs(folder)
            s.start()
            driver.login(s)
            said = s.answer("确定", contains="自动备份没有完成")
            self.seen_texts.append(said)
            driver.close_tip_if_shown(s)
            s.main_window()
            s.wait_for("label", contains="自动备份完成", timeout=60)
            copies = [name for name in os.listdir(folder)
                      if re.fullmatch(r"例子数据文件-自动备份-\d{8}-\d{6}\.mdb", name)]
            self.assertEqual(len(copies), 1, os.listdir(folder))
            data = os.path.join(s.app_dir, SAMPLE)
            self.assertEqual(inspect(os.path.join(folder, copies[0]), "SELECT COUNT(*) FROM TbRental"),
                             inspect(data, "SELECT COUNT(*) FROM TbRental"))

            # 数据文件维护 lists the copy for restoring.
            s.menu("系统操作(S)", "数据文件维护")
            s.wait_for(contains=copies[0], timeout=30)
            self.remember_texts(s, files_listed=True)
            self.assertEqual(driver.quit_program(s), 0)
        self.assertNoEnglish()


class LongExportCancelled(ProgramCase):
    """A file of 300,000 more houses: the clerk searches them all, sorts
    them by 租金, and exports them to a workbook; the export shows the
    progress window, 取消 stops it, no workbook is left and the window goes
    on with the same rows."""

    HOUSES = 300000

    def test_search_sort_and_cancelled_export(self):
        with self.session() as s:
            data = os.path.join(s.app_dir, SAMPLE)
            inspect(data, (
                "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c WHERE x<%d) "
                "INSERT INTO TbRental (SJH, FWDZ, DGDZ, JZMJ, FX, CX, LC, ZLC, ZJ, QY, LXR, LXRDH1, SSFD, LRR, "
                "  LRRQ, ZTW) "
                "SELECT printf('L%%07d', x), '人民路' || x || '号', '人民路', 40 + x %% 120, '两室一厅', '朝南', "
                "  x %% 30 + 1, 33, 800 + (x * 37) %% 9000, '城东', '王先生', '139' || printf('%%08d', x), "
                "  '中州路总店', 'admin', date('2020-01-01', '+' || (x %% 1500) || ' days'), "
                "  CASE x %% 5 WHEN 0 THEN '01' ELSE '00' END FROM c") % self.HOUSES)
            total = int(inspect(data, "SELECT COUNT(*) FROM TbRental")[0][0])
            self.assertGreater(total, self.HOUSES)
            self.start_as_administrator(s)

            s.command_key("F2")
            s.wait_for("label", "房屋出租查询")
            s.press("radio button", "全部")
            s.press("push button", "查询(F)")
            grid = s.wait_for("table", "查询结果")
            table = grid.queryTable()
            driver.wait_until(lambda: table.nRows == total, 30)
            self.assertEqual(table.nRows, total)

            # 租金 ascending: the cheapest house first.
            rent = next(c for c in range(table.nColumns) if table.getColumnDescription(c) == "租金")
            s.click(table.getColumnHeader(rent))
            cheapest = inspect(data, "SELECT printf('%.2f', ZJ) FROM TbRental ORDER BY ZJ, ID LIMIT 1")[0][0]
            driver.wait_until(lambda: table.getAccessibleAt(0, rent).name == cheapest, 30)
            self.assertEqual(table.getAccessibleAt(0, rent).name, cheapest)
            first = table.getAccessibleAt(0, 0).name

            book = os.path.join(s.workdir, "全部出租.xlsx")
            s.press("push button", "导出数据")
            dialog = s.window("当前显示数据导出到...")
            self.remember_texts(s, dialog, files_listed=True)
            s.type_into(s.find_all("text", within=dialog)[-1], book)
            s.key("Return")
            # While the work runs the program answers the accessibility
            # interface between its steps only: the progress window is
            # looked at alone, not the whole program.
            busy = s.window("请稍候", timeout=30)
            self.remember_texts(s, busy)
            s.press("push button", "取消", within=busy)
            driver.wait_until(lambda: not s.is_showing(busy), 30)
            self.assertFalse(os.path.exists(book), "a cancelled export left a workbook")
            self.assertEqual([f for f in os.listdir(s.workdir) if f.startswith("全部出租")], [])
            # The window as before: the same rows in the same order, and it answers.
            self.assertEqual(table.nRows, total)
            self.assertEqual(table.getAccessibleAt(0, 0).name, first)
            s.press("radio button", "未出租")
            s.press("push button", "查询(F)")
            unlet = int(inspect(data, "SELECT COUNT(*) FROM TbRental WHERE ZTW='00'")[0][0])
            driver.wait_until(lambda: table.nRows == unlet, 30)
            self.assertEqual(table.nRows, unlet)
            self.remember_texts(s)
            self.assertEqual(driver.quit_program(s), 0)
        self.assertNoEnglish()


class ClerkPrintsWithoutTelephoneRight(ProgramCase):
    """王强 of 中州路总店, his telephone right taken away, prints the rental
    registration receipt to PDF from the register window: only his branch's
    houses are on it, and the owners' telephones and identity numbers of
    houses he did not enter are masked as on his screen."""

    def test_receipt_holds_no_telephone_he_may_not_see(self):
        with self.session() as s:
            data = os.path.join(s.app_dir, SAMPLE)
            inspect(data, "UPDATE TbRes SET DHQX=0 WHERE YHID=3")
            # Latin letters: typed without remapping a key for each character.
            inspect(data, "UPDATE TbUser SET YHMM='wangqiang' WHERE ID=3")
            houses = inspect(data, "SELECT SJH, SSFD, LRR, LXRDH1, LXRSFZH FROM TbRental WHERE ZTW='00'")
            s.start()
            driver.login(s, password="wangqiang", user="王强")
            driver.close_tip_if_shown(s)
            s.main_window()
            # One of his own houses, found in 出租单查询, opened by double-click:
            # the print button follows the current row's branch.
            mine = [h[0] for h in houses if h[1] == "中州路总店" and h[2] == "王强"][0]
            grid = self.find_rental(s, mine)
            s.click(grid.queryTable().getAccessibleAt(0, 0), double=True)
            s.wait_for("label", "房屋出租管理")
            self.assertEqual(s.text_of(s.box("收件号")), mine)
            text = self.print_receipt_to_pdf(s)
            own = [h for h in houses if h[1] == "中州路总店"]
            self.assertTrue(own and len(own) < len(houses), "the sample file lacks the houses this needs")
            # What is wrong, as short lines: the sheet's whole text says nothing.
            wrong = []
            for receipt, branch, clerk, telephone, identity in houses:
                mine_branch = branch == "中州路总店"
                if (receipt in text) != mine_branch:
                    wrong.append("%s of %s %s" % (receipt, branch, "missing" if mine_branch else "printed"))
                seen = mine_branch and clerk == "王强"
                for value in (telephone, identity):
                    if value and (value in text) != seen:
                        wrong.append("%s of %s (%s): %s %s" % (receipt, branch, clerk, value,
                                                              "masked" if seen else "shown"))
            self.assertEqual(wrong, [])
            self.assertEqual(driver.quit_program(s), 0)
        self.assertNoEnglish()


class NewRowIsNeverDroppedSilently(ProgramCase):
    """A new house typed in 出租单管理, then F2: the program asks whether to
    save it. 取消 stays, 否 drops it unsaved and unlogged, 是 saves it."""

    def type_new_house(self, s, address):
        s.command_key("F1")
        s.wait_for("label", "房屋出租管理")
        s.press("push button", "新增")
        receipt = s.text_of(s.box("收件号"))
        s.fill("房屋地址", address)
        s.fill("租金", "1600")
        s.fill("联系人", "周先生")
        return receipt

    def test_leaving_a_new_row_asks(self):
        with self.session() as s:
            self.start_as_administrator(s)
            data = os.path.join(s.app_dir, SAMPLE)
            count = lambda: int(inspect(data, "SELECT COUNT(*) FROM TbRental")[0][0])
            before = count()
            logged = lambda: int(inspect(data, "SELECT COUNT(*) FROM TbLog WHERE CZHD LIKE '%新增%'")[0][0])
            logged_before = logged()

            receipt = self.type_new_house(s, "洛阳市老城区九都路8号")
            s.command_key("F2")
            question = s.answer("取消", contains="保存")
            self.seen_texts.append(question)
            s.wait_for("label", "房屋出租管理")
            self.assertEqual(s.text_of(s.box("房屋地址")), "洛阳市老城区九都路8号")

            s.command_key("F2")
            s.answer("否", contains="保存")
            s.wait_for("label", "房屋出租查询")
            self.assertEqual(count(), before)
            self.assertEqual(logged(), logged_before, "a row never stored was logged")
            self.assertEqual(inspect(data, "SELECT COUNT(*) FROM TbRental WHERE SJH='%s'" % receipt)[0][0], "0")

            receipt = self.type_new_house(s, "洛阳市老城区九都路9号")
            s.command_key("F2")
            s.answer("是", contains="保存")
            s.wait_for("label", "房屋出租查询")
            row = inspect(data, "SELECT FWDZ, LXR FROM TbRental WHERE SJH='%s'" % receipt)
            self.assertEqual(row, [["洛阳市老城区九都路9号", "周先生"]])
            self.assertEqual(count(), before + 1)
            self.assertEqual(logged(), logged_before + 1)
            self.assertEqual(driver.quit_program(s), 0)
        self.assertNoEnglish()


class ClerkImportsListings(ProgramCase):
    """The administrator brings houses for rent from a spreadsheet as
    Chinese Excel saves it (GB18030): the columns mapped by their captions,
    every row checked, a duplicate skipped, a faulty row refused, an
    unknown district added to the lookup list, the import confirmed and
    its result saved."""

    def test_imports_a_sheet_of_houses(self):
        with self.session() as s:
            data = os.path.join(s.app_dir, SAMPLE)
            taken = inspect(data, "SELECT SJH FROM TbRental ORDER BY ID LIMIT 1")[0][0]
            before = int(inspect(data, "SELECT COUNT(*) FROM TbRental")[0][0])
            sheet = os.path.join(s.workdir, "房源登记表.csv")
            rows = [
                "收件号,房屋地址,建筑面积（平方米）,租金,区域,联系人,电话,竣工日期",
                "90000001,洛龙区开元大道1号,88.5,1800,新开发区,赵先生,13800000001,2010/5/1",
                "90000002,洛龙区开元大道2号,\"1,200\",\"2,500\",新开发区,钱女士,13800000002,2012年3月4日",
                "%s,洛龙区开元大道3号,70,1500,新开发区,孙先生,13800000003,2015-01-01" % taken,
                "90000004,洛龙区开元大道4号,60,面议,新开发区,李女士,13800000004,2016-01-01",
            ]
            with open(sheet, "wb") as f:
                f.write(("\r\n".join(rows) + "\r\n").encode("gb18030"))

            self.start_as_administrator(s)
            s.command_key("F1")
            s.wait_for("label", "房屋出租管理")
            s.press("push button", "导入数据")
            self.open_through_dialog(s, "选择要导入的表格", sheet)
            form = s.window("导入数据 - 出租登记")
            s.wait_for("label", contains="4 行数据", within=form)
            self.remember_texts(s, form)
            s.screenshot("import-mapping")
            s.press("push button", "下一步(N)", within=form)
            counts = s.wait_for("label", contains="共 4 行", within=form)
            # Every row names a district the list does not hold yet.
            self.assertIn("可导入 0 行，重复 0 行", counts.name)
            self.assertIn("被拒绝 4 行", counts.name)
            # The unknown district is added to the list: three rows become ready.
            lookups = s.wait_for("table", contains="不在基础数据中", within=form)
            cell = lookups.queryTable().getAccessibleAt(0, 0)
            s.click(cell)
            s.key("space")
            driver.wait_until(lambda: "可导入 2 行" in s.wait_for("label", contains="共 4 行", within=form).name)
            counts = s.wait_for("label", contains="共 4 行", within=form)
            self.assertIn("重复 1 行", counts.name)
            self.assertIn("被拒绝 1 行", counts.name)
            self.remember_texts(s, form)
            s.screenshot("import-preview")
            s.press("push button", "导入(I)", within=form)
            self.assertIn("导入 2 条记录", s.answer("是"))
            summary = s.wait_for("label", contains="导入完成", within=form)
            self.assertIn("导入 2 条，跳过 1 条，拒绝 1 条", summary.name)
            self.remember_texts(s, form)
            s.press("push button", "保存导入结果(S)...", within=form)
            report = os.path.join(s.workdir, "导入结果.csv")
            self.save_through_dialog(s, "保存导入结果", report)
            driver.wait_until(lambda: os.path.exists(report))
            with open(report, encoding="utf-8-sig") as f:
                lines = f.read().splitlines()
            self.assertEqual(lines[0], "行号,结果,收件号,说明")
            self.assertEqual([line.split(",")[1] for line in lines[1:]], ["已导入", "已导入", "已跳过", "被拒绝"])
            s.press("push button", "关闭", within=form)
            s.wait_gone("dialog", "导入数据 - 出租登记")

            stored = inspect(data, "SELECT SJH, ZJ, JZMJ, QY, LRR, ZTW, JGRQ FROM TbRental "
                                   "WHERE SJH IN ('90000001','90000002') ORDER BY SJH")
            self.assertEqual([r[0] for r in stored], ["90000001", "90000002"])
            self.assertEqual(float(stored[1][1]), 2500.0)
            self.assertEqual(float(stored[1][2]), 1200.0)
            self.assertEqual(stored[0][3:6], ["新开发区", "admin", "00"])
            self.assertEqual(stored[1][6][:10], "2012-03-04")
            self.assertEqual(int(inspect(data, "SELECT COUNT(*) FROM TbRental")[0][0]), before + 2)
            self.assertEqual(inspect(data, "SELECT COUNT(*) FROM TbArea WHERE QY='新开发区'")[0][0], "1")
            logged = inspect(data, "SELECT XXQK FROM TbLog WHERE CZHD='导入数据'")
            self.assertEqual(len(logged), 1)
            self.assertIn("导入 2 条，跳过 1 条，拒绝 1 条", logged[0][0])
            self.assertEqual(driver.quit_program(s), 0)
        self.assertNoEnglish()


class LargeImportCancelled(ProgramCase):
    """A sheet of 200,000 houses: each step shows its progress; 取消 while
    the rows are stored leaves the register and the log as they were."""

    def test_large_sheet_cancelled_while_storing(self):
        houses = 200000
        with self.session() as s:
            data = os.path.join(s.app_dir, SAMPLE)
            before = inspect(data, "SELECT COUNT(*), MAX(ID) FROM TbRental")[0]
            logged = inspect(data, "SELECT COUNT(*) FROM TbLog")[0][0]
            sheet = os.path.join(s.workdir, "全部房源.csv")
            with open(sheet, "w", encoding="utf-8-sig", newline="") as f:
                f.write("收件号,房屋地址,租金,联系人,联系人电话\r\n")
                for i in range(houses):
                    f.write("8%07d,人民路%d号,%d,王先生,139%08d\r\n" % (i, i, 800 + i % 5000, i))

            self.start_as_administrator(s)
            s.command_key("F1")
            s.wait_for("label", "房屋出租管理")
            s.press("push button", "导入数据")
            self.open_through_dialog(s, "选择要导入的表格", sheet)
            form = s.window("导入数据 - 出租登记", timeout=60)
            s.press("push button", "下一步(N)", within=form)
            counts = s.wait_for("label", contains="共 %d 行" % houses, within=form, timeout=60)
            self.assertIn("可导入 %d 行" % houses, counts.name)
            s.press("push button", "导入(I)", within=form)
            self.assertIn("导入 %d 条记录" % houses, s.answer("是"))
            busy = s.window("请稍候", timeout=30)
            self.remember_texts(s, busy)
            s.press("push button", "取消", within=busy)
            self.assertIn("导入已取消，没有写入任何记录", s.answer("确定", timeout=60))
            self.assertEqual(inspect(data, "SELECT COUNT(*), MAX(ID) FROM TbRental")[0], before)
            self.assertEqual(inspect(data, "SELECT COUNT(*) FROM TbLog")[0][0], logged)
            # The rows are still there to import another time; the window closes.
            s.wait_for("label", contains="共 %d 行" % houses, within=form)
            s.press("push button", "取消", within=form)
            s.wait_gone("dialog", "导入数据 - 出租登记")
            self.assertEqual(driver.quit_program(s), 0)
        self.assertNoEnglish()


class Branch:
    """One branch's own program folder, data file and settings file."""

    def __init__(self, name, folder, data, settings):
        self.name = name
        self.folder = folder
        self.data = data
        self.settings = settings

    def listing(self):
        """Every file of the program folder outside Data/, with size and
        time of change: what a run must leave as it was."""
        out = {}
        for root, dirs, files in os.walk(self.folder):
            rel = os.path.relpath(root, self.folder)
            if rel == "Data" or rel.startswith("Data" + os.sep):
                dirs[:] = []
                continue
            for name in dirs + files:
                path = os.path.join(root, name)
                # Data/ itself changes as its files come and go.
                if rel == "." and name == "Data":
                    continue
                info = os.lstat(path)
                out[os.path.relpath(path, self.folder)] = (info.st_size, info.st_mtime_ns)
        return out


class BranchesExchangeThroughTheDialog(ProgramCase):
    """Three branches, each with its own program folder and data file under
    one passport, register houses before they ever meet (two of them with
    the same receipt number) and synchronise in turn through the 同步数据
    dialog against a real account service and FTP server: A, B, C, then A
    and B again. Each summary counts what came and went; the receipt number two
    houses shared is given anew; afterwards every branch holds every house
    once under numbers that differ, and nothing outside Data/ changed."""

    PASSPORT = "QV-2026-0815"
    HOUSES = {"A": "洛阳市西工区中州路18号1单元101室",
              "B": "洛阳市涧西区南昌路6号2单元202室",
              "C": "洛阳市洛龙区开元大道9号3单元303室"}
    SUMMARY_LINE = re.compile(r"出租登记：收到 (\d+) 条，发出 (\d+) 条，本店删除 (\d+) 条，共享数据删除 (\d+) 条")

    def make_branch(self, s, name):
        folder = os.path.join(s.workdir, "branch-" + name.lower())
        shutil.copytree(PROGRAM_DIR, folder)
        data = os.path.join(folder, "Data", "分店%s.mdb" % name)
        # A new data file is the blank template, as 新建数据文件 makes it.
        shutil.copyfile(os.path.join(folder, "Data", "Blank"), data)
        inspect(data, "UPDATE TbSetings SET WLTXZ='%s' WHERE Id=1" % self.PASSPORT)
        settings = os.path.join(s.workdir, "settings-%s.ini" % name.lower())
        with open(settings, "w", encoding="utf-8") as f:
            f.write("[Software]\n")
            for key, value in (("Beginer", "1"), ("DefaultDb", data)):
                f.write("Quorvane\\Brelvanto\\%s=%s\n" % (key, value))
        return Branch(name, folder, data, settings)

    def start_in(self, s, branch, run):
        """The program of branch's folder, on its own settings, logged in as admin."""
        s.app_dir = branch.folder
        s.program = os.path.join(branch.folder, "brelvanto")
        s.settings_file = branch.settings
        s.env["BRELVANTO_SETTINGS"] = branch.settings
        s.log_path = os.path.join(s.workdir, "program-%d-%s.log" % (run, branch.name))
        s.start()
        driver.login(s)
        s.main_window()

    def register_house(self, s, branch):
        """出租单管理 ▸ 新增, typed and saved: the receipt number it was offered."""
        s.command_key("F1")
        s.wait_for("label", "房屋出租管理")
        s.press("push button", "新增")
        receipt = s.text_of(s.box("收件号"))
        self.assertRegex(receipt, r"^\d{8}$")
        s.fill("房屋地址", self.HOUSES[branch.name])
        s.fill("租金", "1500")
        s.fill("联系人", "分店%s房东" % branch.name)
        self.remember_texts(s)
        s.press("push button", "保存")
        saved = lambda: inspect(branch.data, "SELECT FWDZ FROM TbRental WHERE SJH='%s'" % receipt)
        driver.wait_until(lambda: saved() == [[self.HOUSES[branch.name]]], 10)
        self.assertEqual(saved(), [[self.HOUSES[branch.name]]], "the house was not saved")
        return receipt

    def synchronise(self, s, branch, run):
        """同步数据 ▸ 同步, then 取消: the text of the 同步结果 box."""
        s.press("push button", "同步数据", within=s.wait_for("tool bar", "工具栏"))
        dialog = s.window("同步房屋信息数据")
        s.wait_for("label", "同步准备就绪", within=dialog)
        s.press("push button", "同步", within=dialog)
        # The box shows once the run has ended, whichever way.
        box = s.wait_for("text", "同步结果", within=dialog, timeout=90)
        driver.wait_until(lambda: s.text_of(box), 10)
        summary = s.text_of(box)
        succeeded = lambda: s.find_all("label", "同步信息成功！", within=dialog)
        if not driver.wait_until(succeeded, 5):
            # A failed run says why in a message box after the summary.
            try:
                message = s.message_box(5)[1]
            except ProgramError:
                message = "no message box"
            self.fail("run %d in %s failed: %s\n%s" % (run, branch.name, message, summary))
        self.remember_texts(s, dialog)
        self.seen_texts.append(summary)
        self.screenshot(s, "sync-%d-%s" % (run, branch.name))
        s.press("push button", "取消", within=dialog)
        s.wait_gone("dialog", "同步房屋信息数据")
        return summary

    def screenshot(self, s, name):
        """The screen as a picture for a person to look at, kept when asked
        through BRELVANTO_KEEP_SCREENSHOTS (a folder)."""
        keep = os.environ.get("BRELVANTO_KEEP_SCREENSHOTS")
        if not keep:
            return
        os.makedirs(keep, exist_ok=True)
        shot = s.screenshot(name)
        subprocess.run(["convert", shot, os.path.join(keep, name + ".png")], check=False)

    def rental_counts(self, summary):
        found = self.SUMMARY_LINE.findall(summary)
        self.assertEqual(len(found), 1, summary)
        return tuple(int(n) for n in found[0])

    def test_three_branches_meet_in_turn(self):
        started = time.time()
        with self.session() as s, syncservers.SyncServers(os.path.join(s.workdir, "servers")) as servers:
            s.start_display()
            s.env["BRELVANTO_WEB_SERVER"] = servers.address
            branches = {name: self.make_branch(s, name) for name in ("A", "B", "C")}
            untouched = {name: b.listing() for name, b in branches.items()}
            a, b, c = branches["A"], branches["B"], branches["C"]

            # Before they meet: A and B register through the window and are
            # offered the same number; C's house was typed in elsewhere.
            receipts = {}
            c_receipt = "00000009"
            inspect(c.data, "INSERT INTO TbRental (SJH, FWDZ, ZTW, ZJ, LXR, LRR) VALUES ('%s', '%s', '00', 1500, "
                            "'分店C房东', 'admin')" % (c_receipt, self.HOUSES["C"]))
            receipts["C"] = c_receipt

            summaries = []
            for run, (branch, registers) in enumerate([(a, True), (b, True), (c, False), (a, False), (b, False)], 1):
                self.start_in(s, branch, run)
                if registers:
                    receipts[branch.name] = self.register_house(s, branch)
                summaries.append(self.synchronise(s, branch, run))
                self.assertEqual(driver.quit_program(s), 0)
            self.assertEqual(receipts["A"], receipts["B"], "the two branches were not offered the same number")

            # (received, sent, deleted here, deleted in the shared copy) of 出租登记:
            # A's house goes up; B takes it and sends its own; C takes both
            # and sends its own; A takes B's and C's and has nothing new; B
            # takes C's.
            expected = [(0, 1, 0, 0), (1, 1, 0, 0), (2, 1, 0, 0), (2, 0, 0, 0), (1, 0, 0, 0)]
            self.assertEqual([self.rental_counts(t) for t in summaries], expected, "\n\n".join(summaries))
            # B's house reached the shared copy second with A's number: it took a new one.
            self.assertIn("收件号重复，已重新编号 1 个", summaries[1])
            self.assertIn("“%s”改为“" % receipts["B"], summaries[1])
            for i in (0, 2, 3, 4):
                self.assertNotIn("收件号重复", summaries[i])
            for text in summaries:
                self.assertIn("同步前的数据文件已备份到：", text)
                # Neither the passport nor the FTP password is shown.
                self.assertNotIn(self.PASSPORT, text)
                self.assertNotIn(syncservers.FTP_PASSWORD, text)

            # Every branch holds every house once, under the same numbers, all different.
            rows = {}
            for name, branch in branches.items():
                rows[name] = inspect(branch.data, "SELECT FWDZ, SJH FROM TbRental ORDER BY FWDZ")
                self.assertEqual(sorted(r[0] for r in rows[name]), sorted(self.HOUSES.values()), name)
                numbers = [r[1] for r in rows[name]]
                self.assertEqual(len(set(numbers)), len(numbers), "%s: %s" % (name, rows[name]))
            self.assertEqual(rows["B"], rows["A"])
            self.assertEqual(rows["C"], rows["A"])
            by_house = dict(rows["A"])
            self.assertEqual(by_house[self.HOUSES["A"]], receipts["A"])
            self.assertEqual(by_house[self.HOUSES["C"]], receipts["C"])
            self.assertNotEqual(by_house[self.HOUSES["B"]], receipts["B"])

            # The service was asked once a run, with the passport; one archive on the server.
            self.assertEqual(servers.requested(), ["/chs/data/CheckUser.asp?Passport=" + self.PASSPORT] * 5)
            self.assertEqual(servers.remote_files(), [syncservers.REMOTE_PATH])
            for name, branch in branches.items():
                # Nothing written outside Data/, no work file left in it.
                self.assertEqual(branch.listing(), untouched[name], name)
                left = [f for f in os.listdir(os.path.join(branch.folder, "Data")) if f.startswith("Temp")]
                self.assertEqual(left, [], name)
        self.assertNoEnglish()
        print("run time %.0f s" % (time.time() - started))


class InstalledPackage(ProgramCase):
    """The Debian package of this build, installed with dpkg: the menu entry,
    icon and AppStream data are in place and pass their checkers, and the
    installed program starts as a user starts it. Its own folder under /usr
    stays as installed; the user's first start makes the data folder in the
    home folder, with the sample file, and the program works on it."""

    PACKAGE = "brelvanto"
    APP_ID = "com.quorvane.Brelvanto"

    def setUp(self):
        super().setUp()
        if os.geteuid() != 0:
            self.skipTest("installing the package with dpkg needs root; CI runs this as root")
        if subprocess.run(["dpkg-query", "-W", self.PACKAGE], capture_output=True).returncode == 0:
            self.skipTest("brelvanto is installed on this machine already; this scenario would replace it")
        self.packages = tempfile.mkdtemp(prefix="brelvanto-package-")
        self.addCleanup(shutil.rmtree, self.packages, ignore_errors=True)

    def build_package(self):
        done = subprocess.run([os.environ["BRELVANTO_CPACK"], "-G", "DEB", "-B", self.packages],
                              cwd=os.environ["BRELVANTO_BUILD_DIR"], capture_output=True)
        self.assertEqual(done.returncode, 0, done.stdout.decode("utf-8", "replace")[-3000:] +
                         done.stderr.decode("utf-8", "replace")[-3000:])
        arch = subprocess.run(["dpkg", "--print-architecture"], capture_output=True, text=True).stdout.strip()
        name = "brelvanto_%s_%s.deb" % (os.environ["BRELVANTO_VERSION"], arch)
        self.assertIn(name, os.listdir(self.packages))
        return os.path.join(self.packages, name)

    def test_install_start_and_remove(self):
        deb = self.build_package()
        lint = subprocess.run(["lintian", "--fail-on", "error", "--tag-display-limit", "0", deb],
                              capture_output=True, text=True)
        self.assertEqual(lint.returncode, 0, lint.stdout + lint.stderr)
        self.assertNotIn("E: ", lint.stdout)

        installed = subprocess.run(["dpkg", "-i", deb], capture_output=True, text=True)
        self.addCleanup(subprocess.run, ["dpkg", "-r", self.PACKAGE], capture_output=True)
        self.assertEqual(installed.returncode, 0, installed.stdout + installed.stderr)

        files = subprocess.run(["dpkg", "-L", self.PACKAGE], capture_output=True, text=True).stdout.split("\n")
        share = "/usr/share/brelvanto"
        for path in ("/usr/bin/brelvanto", share + "/Data/Blank", share + "/" + SAMPLE,
                     share + "/Picture/fxt01.jpg", share + "/Help/Brelvanto简介.htm",
                     "/usr/share/applications/%s.desktop" % self.APP_ID,
                     "/usr/share/metainfo/%s.metainfo.xml" % self.APP_ID,
                     "/usr/share/icons/hicolor/scalable/apps/%s.svg" % self.APP_ID,
                     "/usr/share/icons/hicolor/48x48/apps/%s.png" % self.APP_ID,
                     "/usr/share/icons/hicolor/256x256/apps/%s.png" % self.APP_ID):
            self.assertIn(path, files)
        with open("/usr/share/applications/%s.desktop" % self.APP_ID, encoding="utf-8") as f:
            entry = f.read()
        self.assertIn("\nCategories=Office;\n", entry)
        self.assertIn("\nIcon=%s\n" % self.APP_ID, entry)
        self.assertIn("\nExec=brelvanto\n", entry)
        valid = subprocess.run(["appstreamcli", "validate", "--no-net",
                                "/usr/share/metainfo/%s.metainfo.xml" % self.APP_ID], capture_output=True, text=True)
        self.assertEqual(valid.returncode, 0, valid.stdout + valid.stderr)
        delivered = sorted(os.path.join(d, f) for d, _, names in os.walk(share) for f in names)

        with Session(PROGRAM_DIR, installed="/usr/bin/brelvanto") as s:
            data = os.path.join(s.home, ".local", "share", "Quorvane", "Brelvanto")
            self.assertFalse(os.path.exists(data))
            self.start_as_administrator(s)
            self.remember_texts(s)
            sample = os.path.join(data, SAMPLE)
            self.assertTrue(os.path.isfile(sample), sample)
            self.assertTrue(os.path.isfile(os.path.join(data, "Data", "Blank")))
            self.assertTrue(os.path.isfile(os.path.join(data, "Picture", "fxt01.jpg")))
            # The working file is the copy in the data folder, not the installed one.
            with open(s.settings_file, encoding="utf-8", errors="replace") as f:
                remembered = [line for line in f if "DefaultDb=" in line]
            self.assertEqual(len(remembered), 1, remembered)
            self.assertIn(os.path.join(data, "Data") + "/", remembered[0])
            self.assertEqual(inspect(sample, "SELECT COUNT(*) > 0 FROM TbRental"), [["1"]])
            # The help pages are read where they were installed: the caption names the page shown.
            s.menu("帮助(H)", "帮助")
            help_window = s.window(contains="Brelvanto 帮助")
            self.assertEqual(help_window.name, "Brelvanto 帮助 - Brelvanto 简介")
            self.remember_texts(s, help_window)
            s.press("push button", "关闭(C)", within=help_window)
            s.wait_gone(contains="Brelvanto 帮助")
            self.assertEqual(driver.quit_program(s), 0)
        self.assertEqual(sorted(os.path.join(d, f) for d, _, names in os.walk(share) for f in names), delivered)
        self.assertNoEnglish()


if __name__ == "__main__":
    names = sys.argv[1:]
    suite = unittest.TestSuite()
    loader = unittest.TestLoader()
    for name in names:
        suite.addTests(loader.loadTestsFromTestCase(globals()[name]))
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    # CTest shows a scenario that could not run here as skipped, not passed.
    if result.wasSuccessful() and result.testsRun and len(result.skipped) == result.testsRun:
        sys.exit(77)
    sys.exit(0 if result.wasSuccessful() else 1)
