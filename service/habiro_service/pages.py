"""The pages the program's panels show, at the addresses the program builds.

The panels read and write page elements by id and receive calls through their
external object; the ids, values and call names here are the ones they use:
  login panel      inputname, inputpaswd, rem_password, inputsubmitlogin; anonym_user_id
  user dialog      user_id, design_id, user_email, design_house_*, design_product_list,
                   design_sign, check_sign, page_type, chat_token, chat_pass; clicks on
                   login_ok, design_save, save_success, cancel_btn, btn_storeroom
  price list, model information   clicks on ButtonOK, ButtonCancel
  help             help_chk, help_btn; draw-room start: helpChk, load_cad, load_pic, load_diy
  calls            load_model_room, load_house, go_login, load_new_play, load_find_house,
                   load_design_house

A web session (an HttpOnly cookie) tells the store-room and save pages who the user is;
the catalogue page's login box opens one beside the program's own login call.
"""
import json
import time
from html import escape

from . import limits
from .catalogue import ITEM_TYPE_NAMES, model_info_text
from .forms import parse_quantity_list, query_int
from .html import button, document, hidden, message, program_button
from .store import NameTaken, NotOwner

SESSION_COOKIE = "habiro_session"

# Values exchanged with the user dialog, in the dialog's order.
USER_DIALOG_FIELDS = ("user_id", "design_id", "user_email", "design_house_id",
                      "design_house_area", "design_house_height", "design_house_total_cost",
                      "design_house_data", "design_product_list", "design_sign", "check_sign",
                      "page_type", "design_house_pic")


class Response:
    def __init__(self, status=200, body=b"", content_type="text/html; charset=utf-8",
                 headers=()):
        self.status = status
        self.body = body.encode("utf-8") if isinstance(body, str) else body
        self.content_type = content_type
        self.headers = list(headers)


def html_page(title, body, script="", status=200, headers=()):
    return Response(status, document(title, body, script), headers=headers)


def json_reply(value, status=200, headers=()):
    return Response(status, json.dumps(value, ensure_ascii=False),
                    "application/json; charset=utf-8", headers)


def session_cookie(token):
    return ("Set-Cookie", f"{SESSION_COOKIE}={token}; Path=/; HttpOnly; SameSite=Lax; "
                          f"Max-Age={30 * 24 * 3600}")


def ended_session_cookie():
    return ("Set-Cookie", f"{SESSION_COOKIE}=; Path=/; HttpOnly; SameSite=Lax; Max-Age=0")


def dialog_fields(**values):
    return "\n".join(hidden(name, values.get(name, "")) for name in USER_DIALOG_FIELDS)


def _local_time(seconds):
    return time.strftime("%Y-%m-%d %H:%M", time.localtime(seconds))


class Pages:
    """Page handlers; each takes the request and answers a Response."""

    def __init__(self, store, catalogue):
        self.store = store
        self.catalogue = catalogue

    def routes(self):
        return {
            ("GET", "/pub/product/303/index.htm"): self.catalogue_page,
            ("GET", "/pub/product/303/info.htm"): self.model_info,
            ("GET", "/pub/product/303/picture"): self.model_picture,
            ("GET", "/pub/user/anonym.action"): self.anonymous,
            ("GET", "/pub/user/login.action"): self.login_form,
            ("POST", "/pub/user/login.action"): self.login_post,
            ("GET", "/pub/user/register.action"): self.register_form,
            ("POST", "/pub/user/register.action"): self.register_post,
            ("GET", "/pub/design/save.action"): self.save_form,
            ("POST", "/pub/design/save.action"): self.save_post,
            ("GET", "/pub/design/303/cost.action"): self.cost,
            ("POST", "/pub/design/303/cost.action"): self.cost,
            ("GET", "/pub/design/303/my.action"): self.store_room,
            ("GET", "/pub/design/303/tips.action"): self.store_room_tips,
            ("GET", "/pub/design/303/picture"): self.design_picture,
            ("GET", "/pub/house/index.action"): self.floor_plans,
            ("GET", "/pub/modelroom/index.htm"): self.sample_rooms,
            ("GET", "/pub/help/index.htm"): self.help_index,
            ("GET", "/pub/help/drawhelp.htm"): self.draw_help,
            ("GET", "/pub/help/loadhelp.htm"): self.load_help,
            ("GET", "/pub/help/newplay.htm"): self.beginner,
            ("GET", "/pub/help/lumasolv.htm"): self.radiosity_help,
            ("GET", "/pub/load/305/index.htm"): self.user_guide,
            ("GET", "/pub/load/drawhouse.htm"): self.draw_room,
        }

    # -- catalogue --------------------------------------------------------------------

    def catalogue_page(self, req):
        user = req.user()
        wanted = query_int(req.query, "type")
        types = sorted({item["type"] for item in self.catalogue.items})
        nav = ['<a href="/pub/product/303/index.htm">全部</a>']
        nav += [f'<a href="/pub/product/303/index.htm?type={t}">{escape(ITEM_TYPE_NAMES[t])}</a>'
                for t in types]
        groups = {}
        for item in self.catalogue.items:
            if wanted is None or item["type"] == wanted:
                groups.setdefault(item["category"], []).append(item)
        sections = []
        for category, items in groups.items():
            cells = []
            for item in items:
                picture = ""
                if self.catalogue.has_picture(item["id"]):
                    picture = (f'<img src="/pub/product/303/picture?modelId={item["id"]}" alt="" '
                               'loading="lazy" draggable="false">')
                cells.append(
                    f'<div class="item" id="model_{item["id"]}" draggable="true" '
                    f'data-model-info="{escape(model_info_text(item))}" '
                    f'title="{escape(item["name"])}" ondragstart="dragItem(event, this)">'
                    f'{picture}<div class="name">{escape(item["name"])}</div>'
                    f'<div class="price">¥{item["price"]:.2f}</div></div>')
            sections.append(f"<h2>{escape(category)}</h2>\n<div class=\"items\">{''.join(cells)}</div>")
        if not sections:
            sections.append('<p class="note">目录中暂时没有商品。</p>')
        greeting = f"您好，{escape(user[1])}" if user else "您还没有登录"
        # Logged in, the box shows the greeting alone; the fields stay in the page, hidden,
        # for the program that reads them.
        body = f"""
<div id="login_box">
  <span id="login_state">{greeting}</span>
  <div id="login_fields"{" hidden" if user else ""}>
  <label>用户名 <input type="text" id="inputname" name="inputname"></label>
  <label>密码 <input type="password" id="inputpaswd" name="inputpaswd"></label>
  <label><input type="checkbox" id="rem_password" name="rem_password"> 记住密码</label>
  {button("inputsubmitlogin", "登录")}
  </div>
</div>
<h1>商品目录</h1>
<p class="note">把商品拖到三维视图中即可摆放。</p>
<div class="nav">{" | ".join(nav)}</div>
{"".join(sections)}
"""
        # The program starts the login itself when the button is clicked; the page logs
        # the web session in beside it, so the store-room and save pages know the user.
        script = """
function dragItem(event, element) {
  event.dataTransfer.setData('text', element.getAttribute('data-model-info'));
  event.dataTransfer.effectAllowed = 'copy';
}
document.getElementById('inputsubmitlogin').onclick = function () {
  var name = document.getElementById('inputname').value.replace(/^\\s+|\\s+$/g, '');
  var password = document.getElementById('inputpaswd').value.replace(/^\\s+|\\s+$/g, '');
  var state = document.getElementById('login_state');
  var request = new XMLHttpRequest();
  request.open('POST', '/pub/user/login.action', true);
  request.setRequestHeader('Content-Type', 'application/x-www-form-urlencoded');
  request.onreadystatechange = function () {
    if (request.readyState !== 4) return;
    try {
      var reply = JSON.parse(request.responseText);
      state.textContent = reply.ok ? '您好，' + reply.user_name : reply.message;
      if (reply.ok) document.getElementById('login_fields').hidden = true;
    } catch (e) {
      state.textContent = '登录失败';
    }
  };
  request.send('ajax=1&user_name=' + encodeURIComponent(name) +
               '&password=' + encodeURIComponent(password));
};
"""
        return html_page("商品目录", body, script)

    def model_info(self, req):
        model_id = query_int(req.query, "modelId")
        item = self.catalogue.by_id.get(model_id)
        buttons = f'<p>{button("ButtonOK", "确定")} {button("ButtonCancel", "关闭")}</p>'
        if item is None:
            return html_page("商品信息", f'<h1>商品信息</h1>{message("没有找到这个商品。")}{buttons}',
                             status=404)
        picture = ""
        if self.catalogue.has_picture(item["id"]):
            picture = (f'<p><img src="/pub/product/303/picture?modelId={item["id"]}" alt="" '
                       'style="max-width:260px;max-height:200px"></p>')
        body = f"""
<h1>{escape(item["name"])}</h1>
{picture}
<table>
<tr><th>编号</th><td id="model_id">{item["id"]}</td></tr>
<tr><th>类型</th><td>{escape(ITEM_TYPE_NAMES[item["type"]])}</td></tr>
<tr><th>分类</th><td>{escape(item["category"])}</td></tr>
<tr><th>单价</th><td id="model_price">¥{item["price"]:.2f}</td></tr>
<tr><th>说明</th><td>{escape(item["description"])}</td></tr>
</table>
{buttons}
"""
        return html_page(item["name"], body)

    def model_picture(self, req):
        model_id = query_int(req.query, "modelId")
        picture = self.catalogue.picture_of(model_id) if model_id is not None and model_id >= 0 else None
        if picture is None:
            return Response(404, "没有这张图片", "text/plain; charset=utf-8")
        with picture:
            return Response(200, picture.read(), "image/png")

    # -- accounts ---------------------------------------------------------------------

    def anonymous(self, req):
        user_type = req.query.get("type", "")
        if len(user_type) > 32 or not user_type.isprintable():
            user_type = ""
        # The program opens this page when it starts and when its user logs out: from here
        # on it is a visitor, so a web session left from an earlier login ends.
        headers = []
        token = req.session_token()
        if token:
            self.store.end_session(token)
            headers.append(ended_session_cookie())
        visit = self.store.new_anonymous_visit(user_type)
        # Anonymous ids are below -1: the program treats ids above 0 as logged-in users
        # and -1 as nobody at all.
        anonymous_id = -(visit + 1)
        body = f"""
<h1>欢迎使用 Habiro 家居设计</h1>
<p class="note">正在以访客身份使用，登录后可以把设计保存到您的库房。</p>
{hidden("anonym_user_id", anonymous_id)}
"""
        return html_page("访客", body, headers=headers)

    def _login_body(self, note="", name=""):
        return f"""
<h1>用户登录</h1>
{message(note)}
<form id="login_form" method="post" action="/pub/user/login.action" accept-charset="utf-8">
  <label>用户名 <input type="text" id="user_name" name="user_name" value="{escape(name)}"></label>
  <label>密码 <input type="password" id="password" name="password"></label>
  <input type="submit" id="login_submit" value="登录">
  {button("cancel_btn", "取消")}
</form>
<p><a href="/pub/user/register.action">没有账号？注册一个</a></p>
{dialog_fields()}
"""

    def _logged_in_body(self, user, session_token, heading):
        # The program reads the chat token for its first chat login and the chat pass
        # for every later one (it has no password from a page login).
        return f"""
<h1>{escape(heading)}</h1>
<p>您好，{escape(user[1])}。</p>
{dialog_fields(user_id=user[0], user_email=user[1], page_type="login_success")}
{hidden("chat_token", self.store.new_chat_token(user[0], user[1]))}
{hidden("chat_pass", self.store.new_chat_pass(user[0], session_token))}
<p>{button("login_ok", "确定")} {button("btn_storeroom", "我的库房")} {button("cancel_btn", "关闭")}</p>
"""

    def login_form(self, req):
        return html_page("用户登录", self._login_body())

    def login_post(self, req):
        ajax = req.form.get("ajax") == "1"
        name = req.form.get("user_name", "").strip()
        password = req.form.get("password", "").strip()
        try:
            limits.check_login_texts(name, password)
            user = self.store.authenticate_name(name, password)
        except limits.Invalid:
            user = None
        if user is None:
            if ajax:
                return json_reply({"ok": False, "message": "用户名或密码错误"}, 403)
            return html_page("用户登录", self._login_body("用户名或密码错误", name), status=403)
        session = self.store.new_session(user[0])
        cookie = session_cookie(session)
        if ajax:
            return json_reply({"ok": True, "user_id": user[0], "user_name": user[1]},
                              headers=[cookie])
        return html_page("登录成功", self._logged_in_body(user, session, "登录成功"),
                         headers=[cookie])

    def _register_body(self, note="", name=""):
        return f"""
<h1>注册新用户</h1>
{message(note)}
<form id="register_form" method="post" action="/pub/user/register.action" accept-charset="utf-8">
  <label>用户名（电子邮件或昵称） <input type="text" id="user_name" name="user_name" value="{escape(name)}"></label>
  <label>密码（至少{limits.MIN_NEW_PASSWORD}个字符） <input type="password" id="password" name="password"></label>
  <label>再输入一次密码 <input type="password" id="password2" name="password2"></label>
  <input type="submit" id="register_submit" value="注册">
  {button("cancel_btn", "取消")}
</form>
{dialog_fields()}
"""

    def register_form(self, req):
        return html_page("注册", self._register_body())

    def register_post(self, req):
        name = req.form.get("user_name", "")
        password = req.form.get("password", "")
        try:
            name = limits.check_user_name(name)
            password = limits.check_new_password(password)
            if password != req.form.get("password2", ""):
                raise limits.Invalid("两次输入的密码不一致")
            user_id = self.store.create_user(name, password)
        except limits.Invalid as error:
            return html_page("注册", self._register_body(str(error), name), status=400)
        except NameTaken:
            return html_page("注册", self._register_body("这个用户名已经有人使用", name), status=409)
        session = self.store.new_session(user_id)
        return html_page("注册成功", self._logged_in_body((user_id, name), session, "注册成功"),
                         headers=[session_cookie(session)])

    # -- saving a design from the page -------------------------------------------------

    def _save_body(self, user, design_id, note="", name=""):
        existing = self.store.owned_design(user[0], design_id) if user and design_id > 0 else None
        if existing is not None:
            target = f"<p>将更新您库房中的设计“{escape(existing['name'])}”。</p>"
            name = name or existing["name"]
        else:
            target = "<p>将作为新设计保存到您的库房。</p>" if user else ""
        if user:
            who = f"<p>当前用户：{escape(user[1])}</p>"
            login = ""
        else:
            who = '<p class="note">请先登录，再保存设计。</p>'
            login = """
  <label>用户名 <input type="text" id="login_name" name="login_name"></label>
  <label>密码 <input type="password" id="login_password" name="login_password"></label>"""
        return f"""
<h1>保存设计</h1>
{message(note)}
{who}{target}
<form id="save_form" method="post" action="/pub/design/save.action" accept-charset="utf-8">
  {login}
  <label>设计名称 <input type="text" id="design_name" name="design_name" value="{escape(name)}"
         maxlength="{limits.MAX_DESIGN_NAME}"></label>
  {dialog_fields(design_house_id=design_id)}
  <p>{button("design_save", "保存", "startSave()")} {button("cancel_btn", "取消")}</p>
  <p id="save_state" class="note"></p>
</form>
"""

    # The program fills the hidden fields when "design_save" is clicked, in its own click
    # handler, which may run before or after this page's; so the page waits until the
    # fields are marked filled ("design_sign" is "1") before it sends the form.
    SAVE_SCRIPT = """
function startSave() {
  var sign = document.getElementById('design_sign');
  var state = document.getElementById('save_state');
  var deadline = new Date().getTime() + 15000;
  state.textContent = '正在读取设计……';
  (function wait() {
    if (sign.value === '1') { state.textContent = '正在保存……'; document.getElementById('save_form').submit(); return; }
    if (new Date().getTime() > deadline) { state.textContent = '没有收到程序的设计数据，请从程序中保存。'; return; }
    setTimeout(wait, 100);
  })();
}
"""

    def save_form(self, req):
        design_id = query_int(req.query, "design_house_id", -1)
        return html_page("保存设计", self._save_body(req.user(), design_id), self.SAVE_SCRIPT)

    def save_post(self, req):
        form = req.form
        design_id = query_int(form, "design_house_id", -1)
        headers = []
        user = req.user()
        if user is None:
            name = form.get("login_name", "").strip()
            password = form.get("login_password", "").strip()
            try:
                limits.check_login_texts(name, password)
                user = self.store.authenticate_name(name, password)
            except limits.Invalid:
                user = None
            if user is None:
                return html_page("保存设计", self._save_body(None, design_id, "用户名或密码错误"),
                                 self.SAVE_SCRIPT, status=403)
            headers.append(session_cookie(self.store.new_session(user[0])))
        try:
            if form.get("design_sign") != "1":
                raise limits.Invalid("没有收到程序的设计数据")
            name = limits.check_design_name(form.get("design_name", ""))
            data = limits.check_design_string(form.get("design_house_data", ""))
            area = limits.parse_amount(form.get("design_house_area", ""), "面积")
            height = limits.parse_amount(form.get("design_house_height", ""), "墙高")
            price = limits.parse_amount(form.get("design_house_total_cost", ""), "总价")
            product_list = limits.check_product_list(form.get("design_product_list", ""))
            picture = limits.decode_picture(form.get("design_house_pic", ""))
        except limits.Invalid as error:
            return html_page("保存设计", self._save_body(user, design_id, str(error)),
                             self.SAVE_SCRIPT, status=400, headers=headers)
        # Another user's id (left over from an earlier login) is not overwritten: the
        # design becomes a new one of this user.
        target = design_id if design_id > 0 and self.store.owned_design(user[0], design_id) else None
        if target is None and not name:
            name = time.strftime("我的设计 %Y-%m-%d %H:%M")
        try:
            saved = self.store.save_design(user[0], target, name, data, area, height, price,
                                           product_list, picture)
        except NotOwner:
            return html_page("保存设计", self._save_body(user, -1, "这个设计不在您的库房中"),
                             self.SAVE_SCRIPT, status=403, headers=headers)
        body = f"""
<h1>保存成功</h1>
<p>设计已保存到 {escape(user[1])} 的库房。</p>
{dialog_fields(user_id=user[0], user_email=user[1], design_id=saved,
               design_house_id=saved, page_type="house_save_success")}
<p>{button("save_success", "查看我的库房")} {button("cancel_btn", "关闭")}</p>
"""
        return html_page("保存成功", body, headers=headers)

    # -- price list -------------------------------------------------------------------

    def cost(self, req):
        records, skipped = parse_quantity_list(req.body) if req.body else ([], 0)
        buttons = f'<p>{button("ButtonOK", "确定")} {button("ButtonCancel", "关闭")}</p>'
        totals = [r for r in records if r[0] == 1]
        items = [r for r in records if r[0] == 0]
        parts = ["<h1>材料报价单</h1>"]
        if not records:
            parts.append('<p class="note">没有收到材料清单。</p>')
        if totals:
            rows = "".join(f'<tr><td>{escape(label)}</td><td class="num">{amount:.2f}</td>'
                           f'<td>{escape(unit)}</td></tr>'
                           for _, _, amount, unit, label in totals)
            parts.append(f'<h2>面积汇总</h2><table id="totals"><tr><th>项目</th>'
                         f'<th class="num">数量</th><th>单位</th></tr>{rows}</table>')
        grand_total = 0.0
        if items:
            rows = []
            for _, item_id, amount, unit, room in items:
                item = self.catalogue.by_id.get(item_id)
                if item_id == -1:
                    name, price = "（未铺设材料）", 0.0
                elif item is None:
                    name, price = f"未知材料 {item_id}", 0.0
                else:
                    name, price = item["name"], item["price"]
                subtotal = price * amount
                grand_total += subtotal
                quantity = f"{int(amount)}" if unit == "个" else f"{amount:.2f}"
                rows.append(f'<tr><td>{escape(room or "房间外")}</td><td>{item_id}</td><td>{escape(name)}</td>'
                            f'<td class="num">{quantity}</td><td>{escape(unit)}</td>'
                            f'<td class="num">{price:.2f}</td><td class="num">{subtotal:.2f}</td></tr>')
            parts.append('<h2>材料明细</h2><table id="price_table"><tr><th>房间</th><th>编号</th>'
                         '<th>名称</th><th class="num">数量</th><th>单位</th><th class="num">单价</th>'
                         f'<th class="num">小计</th></tr>{"".join(rows)}</table>')
            parts.append(f'<p>合计：<strong id="grand_total">¥{grand_total:.2f}</strong></p>')
        if skipped:
            parts.append(f'<p class="note">有 {skipped} 条记录无法识别，未计入报价。</p>')
        parts.append(buttons)
        return html_page("材料报价单", "\n".join(parts))

    # -- the store room ---------------------------------------------------------------

    def store_room(self, req):
        user = req.user()
        if user is None:
            return self._login_needed("我的库房")
        rows = []
        for design in self.store.list_designs(user[0]):
            picture = ""
            if design["has_picture"]:
                picture = (f'<img src="/pub/design/303/picture?design_house_id={design["id"]}" '
                           'alt="" style="width:96px;height:72px;object-fit:contain">')
            rows.append(
                f'<tr id="design_{design["id"]}"><td>{picture}</td><td class="name">{escape(design["name"])}</td>'
                f'<td>{_local_time(design["updated_at"])}</td>'
                f'<td class="num">{design["area"]:.2f}</td><td class="num">{design["price"]:.2f}</td>'
                f'<td>{program_button("打开", "window.external.load_model_room(%d)" % design["id"])}</td></tr>')
        if rows:
            listing = ('<table id="designs"><tr><th></th><th>名称</th><th>保存时间</th>'
                       '<th class="num">面积(平米)</th><th class="num">总价</th><th></th></tr>'
                       f'{"".join(rows)}</table>')
        else:
            listing = '<p class="note">您的库房里还没有设计。在程序中保存设计后，它会出现在这里。</p>'
        return html_page("我的库房", f"<h1>{escape(user[1])} 的库房</h1>\n{listing}")

    def _login_needed(self, title):
        body = f"""
<h1>{escape(title)}</h1>
<p>登录后才能查看您保存的设计。</p>
<p>{program_button("登录", "window.external.go_login()")}</p>
"""
        return html_page(title, body)

    def store_room_tips(self, req):
        return self._login_needed("我的库房")

    def design_picture(self, req):
        user = req.user()
        design_id = query_int(req.query, "design_house_id")
        picture = self.store.design_picture(user[0], design_id) if user and design_id else None
        if picture is None:
            return Response(404, "没有这张图片", "text/plain; charset=utf-8")
        return Response(200, picture, limits.picture_type(picture))

    # -- sample rooms and floor plans --------------------------------------------------

    def _sample_list(self, kind, title, call, empty):
        entries = []
        for row in self.store.list_samples(kind):
            open_button = program_button("打开", "window.external.%s(%d)" % (call, row["id"]))
            entries.append(f'<li id="sample_{row["id"]}">{escape(row["name"])} {open_button}</li>')
        listing = f'<ul class="list">{"".join(entries)}</ul>' if entries else f'<p class="note">{empty}</p>'
        return html_page(title, f"<h1>{title}</h1>\n{listing}")

    def sample_rooms(self, req):
        return self._sample_list("modelroom", "样板间", "load_model_room", "暂时没有样板间。")

    def floor_plans(self, req):
        return self._sample_list("house", "户型库", "load_house", "暂时没有户型。")

    # -- help and start pages ---------------------------------------------------------

    HELP_LINKS = ('<p><a href="/pub/help/index.htm">使用帮助</a> | '
                  '<a href="/pub/help/loadhelp.htm">导入户型图</a> | '
                  '<a href="/pub/help/drawhelp.htm">绘制户型</a> | '
                  '<a href="/pub/help/newplay.htm">新手入门</a></p>')

    def help_index(self, req):
        start = req.query.get("type") == "start"
        heading = "欢迎使用 Habiro 家居设计" if start else "使用帮助"
        body = f"""
<h1>{heading}</h1>
<ul class="list">
  <li>在左侧的商品目录中找到家具、灯具、门窗或材料，用鼠标拖到三维视图中摆放。</li>
  <li>从“样板间”打开一个布置好的房间，或从“户型库”打开一个空户型，在它上面开始设计。</li>
  <li>用工具栏画墙、生成房间，再为地面、墙面和顶面选择材料。</li>
  <li>登录后可以把设计保存到您的库房，下次登录时继续。</li>
  <li>“报价”按当前设计的材料和家具数量列出价格。</li>
</ul>
{self.HELP_LINKS}
<p><label><input type="checkbox" id="help_chk" name="help_chk" value="1"> 我已了解</label></p>
<p>{button("help_btn", "以后启动时不再显示帮助")}</p>
"""
        return html_page(heading, body)

    def load_help(self, req):
        body = f"""
<h1>导入户型图</h1>
<ol class="list">
  <li>选择一张户型图片（JPG、PNG 或 BMP），它会作为底图铺在平面视图中。</li>
  <li>在图上量一段已知长度的墙，输入它的实际长度（毫米），底图按比例缩放。</li>
  <li>沿着底图描墙，然后生成房间。</li>
</ol>
{self.HELP_LINKS}
"""
        return html_page("导入户型图", body)

    def draw_help(self, req):
        body = f"""
<h1>绘制户型</h1>
<ol class="list">
  <li>选择画墙工具，在平面视图中单击确定墙的起点，再单击确定每个拐点。</li>
  <li>也可以直接输入墙的长度（毫米），按回车确认。</li>
  <li>墙围合后选择生成房间，为房间命名。</li>
  <li>把门和窗从商品目录拖到墙上。</li>
</ol>
{self.HELP_LINKS}
"""
        return html_page("绘制户型", body)

    def radiosity_help(self, req):
        body = f"""
<h1>相片级漫游：光照计算的选项</h1>
<dl class="list">
  <dt>光照图分辨率</dt><dd>每个房间表面光照图的像素数。越大越细致，计算时间随面积增长。</dd>
  <dt>采样精度</dt><dd>收集间接光时每次渲染的半立方体面边长（像素）。</dd>
  <dt>迭代次数</dt><dd>间接光的反弹次数；0 只计算灯光的直接照明。</dd>
  <dt>室外环境色、光强度</dt><dd>从窗外进入的天空光；预设“清晨、午后、傍晚、深夜”一键设置。</dd>
  <dt>暴光度</dt><dd>把计算出的亮度转成图像颜色时的曝光。</dd>
  <dt>线性插值区间、阈值</dt><dd>只在稀疏的网格上精确计算，其余像素插值；阈值越小越快，越大越准确。</dd>
  <dt>半立方体 / 单面纹理</dt><dd>五个面的精确采样约需五倍时间；单面采样更快但更粗略。</dd>
</dl>
<p>“估计”按钮按当前设置估算所需时间；计算中可随时“取消”，取消后设计保持原样。</p>
{self.HELP_LINKS}
"""
        return html_page("光照计算的选项", body)

    def beginner(self, req):
        body = f"""
<h1>新手入门</h1>
<p>已为您打开新手样板间，可以先在里面试一试：</p>
<ol class="list">
  <li>按住鼠标拖动可以旋转视角，滚轮缩放。</li>
  <li>单击家具选中它，拖动可以移动，右键菜单里有旋转和删除。</li>
  <li>从商品目录把新的家具拖进房间。</li>
</ol>
<p><a href="/pub/product/303/index.htm">返回商品目录</a></p>
{self.HELP_LINKS}
"""
        return html_page("新手入门", body)

    def user_guide(self, req):
        body = f"""
<h1>开始设计</h1>
<ul class="list">
  <li>{program_button("新手入门", "window.external.load_new_play()")} 打开新手样板间，边看边学。</li>
  <li>{program_button("选择样板间", "window.external.load_model_room()")} 从布置好的房间开始。</li>
  <li>{program_button("查找户型", "window.external.load_find_house()")} 从户型库选一个空户型。</li>
  <li>{program_button("绘制户型", "window.external.load_design_house()")} 导入图纸或图片，或者自己画墙。</li>
</ul>
"""
        return html_page("开始设计", body)

    def draw_room(self, req):
        body = f"""
<h1>绘制户型</h1>
<p>{button("load_cad", "导入CAD图纸")} {button("load_pic", "导入户型图片")} {button("load_diy", "自己画户型")}</p>
<p><label><input type="checkbox" id="helpChk" name="helpChk" value="1"> 显示帮助</label></p>
"""
        return html_page("绘制户型", body)
