"""The XML-RPC methods of "/xmlrpc" and their wire form.

Replies are always a struct. "SIGN" is 1 when the call did what it asked; otherwise:
  SIGN 0   refused: wrong user or password, or the design is not one of the caller's
           (someone else's and missing ids are refused alike, so ids tell nothing);
  SIGN -1  the values break a bound (id out of range, text too long, bad number or
           picture, text not in the expected code page);
and a refusal carries a short "MESSAGE" text. A body that is not XML-RPC, an unknown
method and parameters of the wrong number or types get an XML-RPC fault instead
(-32700, -32601, -32602), as they come only from clients other than the program.

Text encodings (see wiretext): request strings are GBK unless the body declares its
encoding, except the quantity list of saveDesignHouse, which the program sends in
UTF-8. Replies are GBK documents that say so in their declaration.

Bodies are parsed piece by piece as they arrive. A large body (see server.LARGE_BODY)
is taken only for saveDesignHouse, and read past its first piece only when the user id
and password leading it name an account: an unknown caller costs no more than a small
call.
"""
import logging
import time
import xml.parsers.expat
import xmlrpc.client
from xmlrpc.server import SimpleXMLRPCDispatcher

from . import limits, wiretext
from .store import NotOwner

log = logging.getLogger("habiro.rpc")

PARSE_ERROR = -32700
UNKNOWN_METHOD = -32601
BAD_PARAMS = -32602
INTERNAL_ERROR = -32500

# (method, parameter index) of the strings that the program sends in UTF-8.
_UTF8_PARAMS = {("SoftAPI.saveDesignHouse", 7)}

REFUSED = 0
INVALID = -1


class Refusal(Exception):
    def __init__(self, sign, message):
        super().__init__(message)
        self.sign = sign
        self.message = message


def _expect(params, kinds):
    """Checks the count and XML-RPC types of the parameters; "double" accepts an int."""
    if len(params) != len(kinds):
        raise xmlrpc.client.Fault(BAD_PARAMS, f"expected {len(kinds)} parameters, got {len(params)}")
    for index, (value, kind) in enumerate(zip(params, kinds)):
        ok = {"int": type(value) is int,
              "string": type(value) is str,
              "double": type(value) in (int, float)}[kind]
        if not ok:
            raise xmlrpc.client.Fault(BAD_PARAMS, f"parameter {index} must be {kind}")


def _id_in_range(value, what):
    if not limits.is_int32(value):
        raise Refusal(INVALID, f"{what}超出范围")
    return value


def _checked(check, *args):
    try:
        return check(*args)
    except limits.Invalid as error:
        raise Refusal(INVALID, str(error)) from None


class SoftApi:
    """The five methods the program calls, on one store."""

    def __init__(self, store):
        self.store = store

    def _user(self, user_id, password):
        _id_in_range(user_id, "用户编号")
        _checked(limits.check_login_texts, "", password)
        user = self.store.authenticate_id(user_id, password)
        if user is None:
            raise Refusal(REFUSED, "用户名或密码错误")
        return user

    def login(self, *params):
        _expect(params, ["string", "string"])
        name, password = params
        _checked(limits.check_login_texts, name, password)
        user = self.store.authenticate_name(name, password)
        if user is None:
            raise Refusal(REFUSED, "用户名或密码错误")
        latest = self.store.latest_design(user[0])
        return {"SIGN": 1, "USER_ID": user[0],
                "CHAT_TOKEN": self.store.new_chat_token(user[0], user[1]),
                "DESIGN_HOUSE_ID": latest["id"] if latest else -1,
                "DESIGN_HOUSE_DATA": latest["data"] if latest else ""}

    def chat_token(self, *params):
        """A token for one more chat login: for an account (id above 0) with its
        password, or with the chat pass of a page login while its web session lives; for
        a guest identity (below 0) with its GUEST_KEY; for anyone else a new guest
        identity with its own id and key. USER_ID names the identity, USER_NAME its name;
        a guest's reply carries its GUEST_KEY."""
        _expect(params, ["int", "string"])
        user_id, password = params
        if limits.is_int32(user_id) and user_id > 0:
            user = self.store.chat_pass_user(user_id, password)
            user_id, name = user if user is not None else self._user(user_id, password)
            return {"SIGN": 1, "USER_ID": user_id, "USER_NAME": name,
                    "CHAT_TOKEN": self.store.new_chat_token(user_id, name)}
        name = None
        if limits.is_int32(user_id) and user_id < 0:
            name = self.store.guest_with_key(user_id, password)
        key = password
        if name is None:
            user_id, name, key = self.store.new_guest()
        return {"SIGN": 1, "USER_ID": user_id, "USER_NAME": name, "GUEST_KEY": key,
                "CHAT_TOKEN": self.store.new_chat_token(user_id, name)}

    def _load(self, kind, params):
        _expect(params, ["int", "string", "int"])
        user_id, password, design_id = params
        if not limits.is_int32(design_id) or design_id < 0:
            raise Refusal(INVALID, "设计编号超出范围")
        if design_id >= limits.USER_DESIGN_ID_BASE:
            owner = self._user(user_id, password)[0]
            row = self.store.owned_design(owner, design_id)
        else:
            # Samples are public: the anonymous user and a user who logged in through
            # a page (whose password the program does not know) load them too.
            row = self.store.sample(kind, design_id)
        if row is None:
            raise Refusal(REFUSED, "没有找到这个设计")
        return {"SIGN": 1, "DESIGN_HOUSE_DATA": row["data"]}

    def load_design_house(self, *params):
        """Sample rooms, and the caller's own designs."""
        return self._load("modelroom", params)

    def load_3d_house(self, *params):
        """Floor plans, and the caller's own designs loaded as floor plans."""
        return self._load("house", params)

    def check_design_house_id(self, *params):
        """SIGN 1 when the design may be overwritten by a plain save: it is the caller's
        own. Any other id (-1 for a new design included) sends the program to the save
        page, where the design gets its name."""
        _expect(params, ["int", "string", "int"])
        user_id, password, design_id = params
        _id_in_range(design_id, "设计编号")
        owner = self._user(user_id, password)[0]
        if self.store.owned_design(owner, design_id) is None:
            raise Refusal(REFUSED, "这个设计不在您的库房中")
        return {"SIGN": 1}

    def save_design_house(self, *params):
        """Overwrites the caller's design, or stores a new one for a negative id. The
        reply also names the design's id in "DESIGN_HOUSE_ID"."""
        _expect(params, ["int", "string", "int", "string", "double", "double", "double",
                         "string", "string"])
        (user_id, password, design_id, data, area, height, price, product_list,
         picture) = params
        _id_in_range(design_id, "设计编号")
        data = _checked(limits.check_design_string, data)
        area = _checked(limits.check_amount, area, "面积")
        height = _checked(limits.check_amount, height, "墙高")
        price = _checked(limits.check_amount, price, "总价")
        product_list = _checked(limits.check_product_list, product_list)
        picture = _checked(limits.decode_picture, picture)
        owner = self._user(user_id, password)[0]
        if design_id >= 0 and design_id < limits.USER_DESIGN_ID_BASE:
            raise Refusal(REFUSED, "这个设计不在您的库房中")
        target = design_id if design_id >= 0 else None
        name = "" if target else time.strftime("我的设计 %Y-%m-%d %H:%M")
        try:
            saved = self.store.save_design(owner, target, name, data, area, height, price,
                                           product_list, picture)
        except NotOwner:
            raise Refusal(REFUSED, "这个设计不在您的库房中") from None
        return {"SIGN": 1, "DESIGN_HOUSE_ID": saved}


def _refusal_reply(refusal):
    return {"SIGN": refusal.sign, "MESSAGE": refusal.message}


class TooLarge(Exception):
    """A large body that is not a save call: no other method needs one."""


# The one method whose calls carry large bodies.
_LARGE_METHOD = "SoftAPI.saveDesignHouse"


class _Unmarshaller(xmlrpc.client.Unmarshaller):
    def leading_params(self):
        """The parameters complete so far, while the call is still arriving (those
        before an array or struct that is still open)."""
        stack = self._stack
        return tuple(stack[:self._marks[0]] if self._marks else stack)


class CallReader:
    """One call body, parsed piece by piece as it arrives, so that no copy of the whole
    body is ever kept. A fault found on the way is kept in `fault`; later pieces are
    then ignored."""

    def __init__(self):
        self._unmarshaller = _Unmarshaller()
        self._parser = xmlrpc.client.ExpatParser(self._unmarshaller)
        self._first = True
        self._tail = b""
        self.codec = wiretext.PROGRAM_CODEC
        self.fault = None

    def feed(self, piece: bytes):
        if self.fault is not None:
            return
        try:
            # A declaration may not hide across the boundary of two pieces.
            window = self._tail + piece
            if b"<!DOCTYPE" in window or b"<!ENTITY" in window:
                raise xmlrpc.client.Fault(PARSE_ERROR,
                                          "document type declarations are not accepted")
            self._tail = piece[-8:]
            if self._first:
                self.codec = wiretext.body_codec(piece)
            self._parser.feed(wiretext.bytes_as_chars(piece, self._first))
            self._first = False
        except xmlrpc.client.Fault as fault:
            self.fault = fault
        except _NOT_A_CALL as error:
            self.fault = xmlrpc.client.Fault(PARSE_ERROR, f"not an XML-RPC call: {error}")

    def method(self):
        return self._unmarshaller.getmethodname()

    def leading_params(self):
        return self._unmarshaller.leading_params()

    def finish(self):
        """(method, params) of the whole call; raises the call's Fault."""
        if self.fault is None:
            try:
                self._parser.close()
                params = self._unmarshaller.close()
            except _NOT_A_CALL as error:
                self.fault = xmlrpc.client.Fault(PARSE_ERROR, f"not an XML-RPC call: {error}")
        if self.fault is not None:
            raise self.fault
        method = self.method()
        if method is None:
            raise xmlrpc.client.Fault(PARSE_ERROR, "not an XML-RPC call")
        return method, params


_NOT_A_CALL = (LookupError, xml.parsers.expat.ExpatError, ValueError, TypeError,
               xmlrpc.client.ResponseError)


class RpcEndpoint:
    def __init__(self, store):
        self.api = SoftApi(store)
        self.dispatcher = SimpleXMLRPCDispatcher(allow_none=False, encoding="GBK")
        for name, function in (("SoftAPI.login", self.api.login),
                               ("SoftAPI.loadDesignHouse", self.api.load_design_house),
                               ("SoftAPI.load3DHouse", self.api.load_3d_house),
                               ("SoftAPI.checkDesignHouseId", self.api.check_design_house_id),
                               ("SoftAPI.saveDesignHouse", self.api.save_design_house),
                               ("SoftAPI.chatToken", self.api.chat_token)):
            self.dispatcher.register_function(function, name)

    def handle(self, body: bytes) -> bytes:
        """The reply document for one whole request body; never raises."""
        call = CallReader()
        call.feed(body)
        return self.reply(call)

    def screen(self, call: CallReader):
        """For a body too large to be read on trust, after its first piece: None when it
        is a save call whose leading parameters (user id and password) name an account,
        so the rest may be read; otherwise the reply document that ends the call.
        Raises TooLarge for any other method, or when the first piece does not hold
        the caller."""
        if call.fault is not None:
            return self._document(call.fault)
        params = call.leading_params()
        if call.method() != _LARGE_METHOD or len(params) < 2:
            raise TooLarge()
        try:
            _expect(params[:2], ["int", "string"])
        except xmlrpc.client.Fault as fault:
            return self._document(fault)
        try:
            password = self._text(_LARGE_METHOD, 1, params[1], call.codec)
        except UnicodeDecodeError:
            return self._document((_refusal_reply(Refusal(INVALID, "文本编码无效")),))
        try:
            self.api._user(params[0], password)
        except Refusal as refusal:
            return self._document((_refusal_reply(refusal),))
        return None

    def reply(self, call: CallReader) -> bytes:
        """The reply document for a call read to its end; never raises."""
        try:
            reply = (self._call(call),)
        except xmlrpc.client.Fault as fault:
            reply = fault
        except Exception:
            log.exception("XML-RPC call failed")
            reply = xmlrpc.client.Fault(INTERNAL_ERROR, "internal error")
        return self._document(reply)

    @staticmethod
    def _document(reply) -> bytes:
        text = xmlrpc.client.dumps(reply, methodresponse=True, encoding="GBK")
        # Our own declaration, in the usual double-quoted form.
        text = '<?xml version="1.0" encoding="GBK"?>\n' + text.split("\n", 1)[1]
        return wiretext.encode_reply(text)

    def _call(self, call: CallReader):
        method, params = call.finish()
        if method not in self.dispatcher.funcs:
            raise xmlrpc.client.Fault(UNKNOWN_METHOD, f"no method {method[:80]}")
        try:
            params = tuple(self._text(method, index, value, call.codec)
                           for index, value in enumerate(params))
        except UnicodeDecodeError:
            return _refusal_reply(Refusal(INVALID, "文本编码无效"))
        try:
            return self.dispatcher._dispatch(method, params)
        except Refusal as refusal:
            return _refusal_reply(refusal)

    @staticmethod
    def _text(method, index, value, codec):
        if type(value) is not str:
            return value
        if (method, index) in _UTF8_PARAMS:
            try:
                return wiretext.chars_as_text(value, "utf-8")
            except UnicodeDecodeError:
                pass
        return wiretext.chars_as_text(value, codec)
