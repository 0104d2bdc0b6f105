using System;
using Shop.Domain;
using Xunit;

namespace Shop.Domain.Tests
{
    public class OrderTests
    {
        private static Order NewOrder() => new Order(Guid.NewGuid(), "customer-1");

        [Fact]
        public void AddingTheSameSkuTwiceMergesTheLines()
        {
            var order = NewOrder();
            order.AddLine("SKU-1", 1, new Money(10m, "EUR"));
            order.AddLine("SKU-1", 2, new Money(10m, "EUR"));

            var line = Assert.Single(order.Lines);
            Assert.Equal(3, line.Quantity);
        }

        [Theory]
        [InlineData(null, false, 24.95)]
        [InlineData("WELCOME10", false, 22.95)]
        [InlineData("FREESHIP", false, 20.00)]
        public void TotalAppliesCouponsAndShipping(string? coupon, bool member, double expected)
        {
            var order = NewOrder();
            order.AddLine("SKU-1", 2, new Money(10m, "EUR"));

            Assert.Equal((decimal)expected, order.Total(coupon, member).Amount);
        }

        [Fact]
        public void ASubmittedOrderCanStillBeCancelled()
        {
            var order = NewOrder();
            order.AddLine("SKU-1", 1, new Money(10m, "EUR"));
            order.Submit();

            order.Cancel("changed my mind");

            Assert.Equal(OrderStatus.Cancelled, order.Status);
        }
    }
}
