using System;
using System.Linq;

namespace Shop.Domain
{
    public partial class Order
    {
        private const decimal BulkThreshold = 500m;

        public Money Subtotal()
        {
            var currency = _lines.Count > 0 ? _lines[0].UnitPrice.Currency : "EUR";
            return new Money(_lines.Sum(l => l.UnitPrice.Amount * l.Quantity), currency);
        }

        public Money Total(string? couponCode, bool isMember)
        {
            var subtotal = Subtotal();
            decimal discount = 0m;

            if (subtotal.Amount >= BulkThreshold)
            {
                discount += subtotal.Amount * 0.05m;
            }

            if (isMember && _lines.Count > 3)
            {
                discount += 10m;
            }

            if (!string.IsNullOrEmpty(couponCode))
            {
                discount += couponCode switch
                {
                    "WELCOME10" => subtotal.Amount * 0.10m,
                    "FREESHIP" => ShippingCost(subtotal).Amount,
                    _ when couponCode.StartsWith("VIP", StringComparison.Ordinal) => 25m,
                    _ => 0m,
                };
            }

            var total = subtotal.Amount - discount + ShippingCost(subtotal).Amount;
            return new Money(Math.Max(total, 0m), subtotal.Currency);
        }

        private static Money ShippingCost(Money subtotal) =>
            subtotal.Amount > 100m ? Money.Zero(subtotal.Currency) : new Money(4.95m, subtotal.Currency);
    }
}
