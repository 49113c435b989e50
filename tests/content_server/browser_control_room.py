#!/usr/bin/python3
"""The control room in Debian's chromium: sign in at a phone's width (375 px, with the page's own
viewport) and at a desktop's (1280 px), see the Russian texts and no horizontal scroll on the
control room's page and on the computers' page (whose table scrolls in its own box), sign out.

Usage: browser_control_room.py KOLOKORD_SERVER_BINARY. Exits 77 (skipped) without chromium,
chromedriver or python3-selenium; ends itself after its own deadline."""

import base64
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import urllib.parse
import urllib.request

DEADLINE_S = 240
SKIP = 77
NAME = "anna"
PASSWORD = "пароль-для-браузера"


def fail(message):
    print("FAIL: " + message, flush=True)
    sys.exit(1)


def on_deadline(signum, frame):
    fail("no result within %d s" % DEADLINE_S)


def main():
    signal.signal(signal.SIGALRM, on_deadline)
    signal.alarm(DEADLINE_S)
    if len(sys.argv) != 2:
        fail("usage: browser_control_room.py KOLOKORD_SERVER_BINARY")
    binary = sys.argv[1]
    try:
        from selenium import webdriver
        from selenium.webdriver.chrome.service import Service
        from selenium.webdriver.common.by import By
    except ImportError:
        print("skipped: python3-selenium is not installed")
        sys.exit(SKIP)
    chromium = shutil.which("chromium")
    driver_path = shutil.which("chromedriver")
    if not chromium or not driver_path:
        print("skipped: chromium or chromium-driver is not installed")
        sys.exit(SKIP)

    with tempfile.TemporaryDirectory() as folder:
        content = os.path.join(folder, "content")
        state = os.path.join(folder, "state")
        os.makedirs(os.path.join(content, "zvonok"))
        os.makedirs(state)
        config = os.path.join(folder, "server.conf")
        with open(config, "w") as f:
            f.write("listen = 127.0.0.1\nhandshake_port = auto\nhttp_port = auto\nuser = kolokord\n"
                    "password = client-secret\ncontent = %s\nstate = %s\n" % (content, state))
            if os.geteuid() == 0:
                f.write("run_as = root\n")
        added = subprocess.run([binary, "--add-admin", NAME, "--school", "7", config], input=PASSWORD + "\n",
                               capture_output=True, text=True, timeout=60)
        if added.returncode != 0:
            fail("--add-admin: " + added.stderr)

        log = open(os.path.join(folder, "server.log"), "w")
        server = subprocess.Popen([binary, config], stdout=subprocess.PIPE, stderr=log, text=True)
        try:
            line = server.stdout.readline()
            found = re.search(r"http port (\d+)", line)
            if not found:
                fail("the server did not start: " + line)
            base = "http://127.0.0.1:%s/admin" % found.group(1)
            # A computer with a long name and misses, for the computers' page.
            request = urllib.request.Request(
                "http://127.0.0.1:%s/report?name=%s&version=1.0.6&sync=yes&missed=2&pc=%s&key=%s"
                "&misses=08:30-file,09:15-output" % (found.group(1), urllib.parse.quote("Кабинет информатики 12"),
                                                    "a" * 32, "b" * 32),
                headers={"Authorization": "Basic " + base64.b64encode(b"kolokord:client-secret").decode()})
            with urllib.request.urlopen(request, timeout=30) as reply:
                if reply.status != 200:
                    fail("the report was answered %d" % reply.status)
            for width, phone in ((375, True), (1280, False)):
                check_width(webdriver, Service, By, chromium, driver_path, base, width, phone, folder)
        finally:
            server.terminate()
            try:
                server.wait(timeout=10)
            except subprocess.TimeoutExpired:
                server.kill()
            log.close()
    print("ok")


def check_width(webdriver, Service, By, chromium, driver_path, base, width, phone, folder):
    options = webdriver.ChromeOptions()
    options.binary_location = chromium
    for argument in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                     "--user-data-dir=" + os.path.join(folder, "profile-%d" % width)):
        options.add_argument(argument)
    if phone:
        # A phone lays a page out 980 px wide unless the page's viewport says otherwise.
        options.add_experimental_option("mobileEmulation",
                                        {"deviceMetrics": {"width": width, "height": 740, "pixelRatio": 2.0}})
    else:
        options.add_argument("--window-size=%d,900" % width)
    driver = webdriver.Chrome(service=Service(driver_path), options=options)
    try:
        driver.set_page_load_timeout(30)
        driver.get(base)
        body = driver.find_element(By.TAG_NAME, "body").text
        for text in ("Вход в управление Колокордом", "Имя", "Пароль", "Войти"):
            if text not in body:
                fail("%d px: «%s» is not on the sign-in form" % (width, text))
        no_horizontal_scroll(driver, width, phone, "the sign-in form")

        driver.find_element(By.ID, "name").send_keys(NAME)
        driver.find_element(By.ID, "password").send_keys(PASSWORD)
        driver.find_element(By.CSS_SELECTOR, "form.signin button[type=submit]").click()
        wait_for(driver, By, "Выйти", width)
        body = driver.find_element(By.TAG_NAME, "body").text
        for text in ("Управление Колокордом", "Вы вошли как anna, администратор школы 7", "Журнал изменений",
                     "вход"):
            if text not in body:
                fail("%d px: «%s» is not on the control room's page" % (width, text))
        no_horizontal_scroll(driver, width, phone, "the control room's page")

        # The scheme pages: a scheme added, its week opened and published, all within the width.
        driver.find_element(By.LINK_TEXT, "Схемы звонков").click()
        wait_for(driver, By, "Тексты до и после уроков", width)
        scheme = "Схема %d" % width
        driver.find_element(By.ID, "new").send_keys(scheme)
        driver.find_element(By.XPATH, "//button[text()='Добавить']").click()
        wait_for(driver, By, "Опубликовано.", width)
        no_horizontal_scroll(driver, width, phone, "the scheme list")
        driver.find_element(By.LINK_TEXT, scheme).click()
        wait_for(driver, By, "Копировать день", width)
        no_horizontal_scroll(driver, width, phone, "a scheme's week")
        driver.find_element(By.XPATH, "//button[text()='Опубликовать схему']").click()
        wait_for(driver, By, "Опубликовано.", width)
        driver.get(base)
        wait_for(driver, By, "Выйти", width)
        # The computers' table scrolls inside its own box, never the page.
        driver.get(base + "/pcs")
        body = driver.find_element(By.TAG_NAME, "body").text
        for text in ("Компьютеры со звонками", "Кабинет информатики 12", "08:30 — файл звонка не читается"):
            if text not in body:
                fail("%d px: «%s» is not on the computers' page" % (width, text))
        no_horizontal_scroll(driver, width, phone, "the computers' page")
        driver.get(base)

        driver.find_element(By.XPATH, "//button[text()='Выйти']").click()
        wait_for(driver, By, "Вход в управление Колокордом", width)
        driver.get(base)
        if "Выйти" in driver.find_element(By.TAG_NAME, "body").text:
            fail("%d px: still signed in after «Выйти»" % width)
    finally:
        driver.quit()


def no_horizontal_scroll(driver, width, phone, where):
    inner, scroll = driver.execute_script(
        "return [window.innerWidth, document.documentElement.scrollWidth];")
    if phone and inner != width:
        fail("%d px: %s is laid out %d px wide (the viewport is not the phone's)" % (width, where, inner))
    if scroll > inner:
        fail("%d px: %s scrolls sideways (%d px of content in %d)" % (width, where, scroll, inner))


def wait_for(driver, By, text, width):
    """Waits (30 s at most) for the page after a form: it is there once its body shows `text`."""
    from selenium.common.exceptions import WebDriverException
    end = time.monotonic() + 30
    while time.monotonic() < end:
        try:
            if text in driver.find_element(By.TAG_NAME, "body").text:
                return
        except WebDriverException:
            pass  # between two pages
        time.sleep(0.1)
    fail("%d px: «%s» did not appear; the page: %s" % (width, text, driver.page_source[:2000]))


if __name__ == "__main__":
    main()
